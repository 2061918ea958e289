// Temporal smoothing, shared by the field smoothing and the input stabilisation: big changes are taken at
// once, small ones approach slowly. The share of a change taken this frame is at least amin, and all of it
// from a change of `full` on.
float fxChangeTaken( float amin, float change, float start, float full )
{
    return clamp( amin + smoothstep( start, full, change ), 0.0, 1.0 );
}

vec4 fxChangeTaken( float amin, vec4 change, float start, float full )
{
    return clamp( amin + smoothstep( vec4( start ), vec4( full ), change ), 0.0, 1.0 );
}
