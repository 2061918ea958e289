// ---------------------------------------------------------------- ZorbFX wrapper
// Runs the effect on the inertia-displaced coordinate, then the optional 3D conversion, motion reveal and
// brand overlay. uv0 is the undisplaced uv of the picture.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
    vec2 sampledUV = uv0;
#if FX_GENERIC_INERTIA
    if( Inertia > 0.0 )
    {
        // The framework writes the displacement to physField: one for a keyed subject, each moving thing's
        // own where the subject is the whole frame. On very large outputs it comes from the inertia field
        // made once for the frame.
        // FX_INERTIA_SOURCE: -1 decided here by fxInertiaPre, 0 physField, 1 the inertia field.
#if FX_INERTIA_SOURCE < 0
        vec2 Dm = fxInertiaPre > 0.5 ? texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg : inertiaD( uv0 );
#elif FX_INERTIA_SOURCE > 0
        vec2 Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
#else
        vec2 Dm = inertiaD( uv0 );
#endif
        // Shown through a rounded limit and a dead zone (fxShownRide). A keyed subject rides as one piece: its pattern slides with it. Where the subject is the whole
        // frame (Full Frame, an opaque input) the effect's pattern stays and the picture it reads rides
        // instead, each moving thing on its own (srcPM).
        fxRideWhole = clamp( texelFetch( fxSubjectState, ivec2( 2, 0 ), 0 ).w, 0.0, 1.0 );
        Dm = fxShownRide( Dm ) * ( 1.0 - fxRideWhole );
        fxUV = i_uv - Dm * Inertia * maxUV;
        sampledUV = uv0 - Dm * Inertia;
    }
#endif
    fxMainZorb();
#if FX_GENERIC_INERTIA
    // What follows blends with the picture where it is.
    fxRideWhole = 0.0;
#endif
#if FX_MAKE_3D
    if( Studio_3D > 0.001 )
        fragColor = make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 );
#endif
#if FX_MOTION_REVEAL
    if( Motion_Mode > 0.5 && Motion > 0.001 )
    {
        float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
        fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
    }
#endif
    // Person scope with the luma key: the key cuts, as a keyed input's alpha would. Outside the keyed subject
    // the frame is left transparent; the edge is the mask field's, which Edge_Smooth steadies over time. It
    // is read where the effect sampled, so the cut rides with the subject.
    if( Scope >= 0.5 && int( Mask_Source + 0.5 ) == 1 )
        fragColor *= smoothstep( 0.2, 0.8, texture( maskField, clamp( sampledUV, 0.0, 1.0 ) ).r );
#if FX_BRAND
    fragColor = brandScreen( fragColor, uv0 );
#endif
    // The steps after the effect's own guard get one too: whatever a parameter says, the host receives a
    // valid premultiplied colour.
    fragColor = safePM( fragColor );
}
