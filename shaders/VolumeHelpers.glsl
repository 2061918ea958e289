// ---------------------------------------------------------------- ZorbFX volume
// Relief lighting from the mask field read as a height field (wide and soft blurs form a dome, luma adds
// fine relief inside the subject, the crisp mask gives a rim), the 3D conversion of a finished effect, a
// premultiplied overlay helper and the brand kit. Pure functions of their arguments and the bound fields.

// Height of the dome; gradients below are plain differences over +-2 field texels, not divided by the
// distance, and the gains are tuned for that.
float volHeight( vec4 f ) { return 0.65 * f.b + 0.35 * f.g; }

// The mask field around uv as a relief, read two field texels to either side (unnormalised differences):
// the dome of the blurs, the luma relief (only inside the subject) and the crisp rim.
struct VolRelief
{
    vec4 F;
    vec2 gB;
    vec2 gL;
    vec2 gM;
};

VolRelief volReliefAt( vec2 uv )
{
    vec2 e = 2.0 * fieldTexel;
    VolRelief r;
    r.F = field( uv );
    vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
    vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
    vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
    vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
    r.gB = vec2( volHeight( Fx1 ) - volHeight( Fx0 ), volHeight( Fy1 ) - volHeight( Fy0 ) );
    r.gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, r.F.r );
    r.gM = vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r );
    return r;
}

vec3 vol3D( vec3 col, vec2 uv, float amt )
{
    if( amt <= 0.001 )
        return col;
    VolRelief rel = volReliefAt( uv );
    vec4 F = rel.F;
    vec3 N = normalize( vec3( -( 7.0 * rel.gB + 1.2 * rel.gM + 1.8 * rel.gL ), 1.0 ) );

    vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
    vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
    // Normalised by the flat response, so a flat field leaves the colour as it is.
    float flatD = 0.3 + Ld.z;
    float flatS = pow( H.z, 40.0 );
    float dif = ( 0.3 + clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
    float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
    float spc = max( pow( clamp( dot( N, H ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep( 0.0, 0.6, F.b );

    vec3 lit = col * dif * ao + ( 0.6 * col + 0.4 ) * rim * 0.7 + vec3( spc * 0.55 );
    return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + 0.5 * F.g ) );
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
    return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

// A glossy tube along the outline: centred on wide-blur level 0.5 + 0.2 * inset, half-width 0.05 + 0.14 *
// width in wide-blur units, lumps drifting slowly along y. Its highlight may exceed its coverage.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
    if( width <= 0.001 )
        return vec4( 0.0 );
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;
    vec2 pp = uv * vec2( ASPECT(), 1.0 );
    float nz = ( fbm2( 7.0 * pp + vec2( 0.0, 0.1 * time ) ) - 0.5 ) * 1.2 * lumpy;

    float b = field( uv ).b;
    float w = 1.0 - abs( b - cb ) / hw + nz;
    if( w <= 0.0 )
        return vec4( 0.0 );

    vec2 e = 1.5 * fieldTexel;
    float wx = abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb );
    float wy = abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb );
    float prof = sqrt( clamp( w, 0.0, 1.0 ) );
    vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + 0.6 * vec2( nz ), 1.0 ) );

    vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
    float df = max( dot( N, Ld ), 0.0 );
    float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
    float fr = ( 1.0 - N.z ) * ( 1.0 - N.z );

    vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + c1 * fr * 0.35;
    float al = smoothstep( 0.0, 0.15, w );
    return vec4( col * al, al );
}

// The 3D conversion of a finished effect: relief lighting with a key light that swings with the body's
// velocity, a tube along the outline in the effect's own colour, and a drop shadow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
    VolRelief rel = volReliefAt( uv );
    vec4 F = rel.F;
    vec3 N = normalize( vec3( -( 7.5 * rel.gB + 2.2 * rel.gL ) * relief, 1.0 ) );

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
    float cm = max( c.r, max( c.g, c.b ) );
    vec3 hueC = cm > 1e-3 ? c / cm : vec3( 1.0 );

    // The key light swings with the body's motion, so reflections slide as on a turning object.
    vec2 bv = 1.6 * bodyVel( uv );
    vec3 Lk = normalize( vec3( -0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62 ) );
    vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
    vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );
    vec3 V = vec3( 0.0, 0.0, 1.0 );

    float dk = max( dot( N, Lk ), 0.0 );
    float df = max( dot( N, Lf ), 0.0 );
    float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
    float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
    vec3 Hk = normalize( Lk + V );
    float coat = pow( max( dot( N, Hk ), 0.0 ), 110.0 );
    float broad = pow( max( dot( N, Hk ), 0.0 ), 14.0 );
    // Darker in the creases near the outline.
    float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );

    vec3 lit = c * ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * 0.28 * df + 0.4 ) * ao +
               vec3( 1.0, 0.97, 0.92 ) * ( 0.95 * coat + 0.18 * broad ) +
               mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
    lit = 1.0 - exp( -1.7 * lit );
    lit = mix( vec3( luma( lit ) ), lit, 1.18 );
    vec4 r = vec4( mix( c, lit, clamp( 1.1 * relief, 0.0, 1.0 ) ) * fx.a, fx.a );

    // The tube takes the effect's colour, or the input's just inside the outline where the effect is clear.
    vec2 g = fieldGrad( uv, 2 );
    vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
    vec4 s4 = srcPM( uv + inw );
    vec3 tint = fx.a > 0.25 ? c : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
    vec4 rim = rimTube3( uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
    vec4 res = over( rim, r );

    // A soft drop shadow and a tight contact shadow, both cast down and to the right.
    float sh = 0.55 * smoothstep( 0.05, 0.55, field( uv - vec2( 0.02, -0.032 ) ).b ) +
               0.35 * smoothstep( 0.3, 0.6, field( uv - vec2( 0.004, -0.006 ) ).b );
    // This runs after the effect's own safePM, and the saturation push and the tube's highlight can leave
    // the colour below 0 or above alpha, so the result is guarded again (an identity for valid colours).
    return safePM( over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) ) );
}

// Premultiplied hud over a straight colour with alpha; keeps soft edges right over transparent areas.
void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
    float na = hud.a + alpha * ( 1.0 - hud.a );
    if( na > 1e-4 )
        col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
    alpha = na;
}

// ---------------------------------------------------------------- brand kit
// Text lines and a logo drawn from uniforms. Only the effect that turns FX_BRAND on binds these; P is the
// aspect space, h a line height in P units.

uniform sampler2D brandTex;  // one text line per row band, coverage in r
uniform vec4 brandRow[16];   // per line: x used u width, y v top, z v bottom, w line width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;  // premultiplied, mipmapped, first row at the top
uniform vec4 brandLogoInfo;   // x loaded, y aspect, z placement, w opacity
uniform vec4 brandLogoPos;    // xy offset in screen fractions, z size, w mip reference

bool brandLineValid( int k ) { return k >= 0 && k < brandLines && k < 16; }

float brandW( int k ) { return brandLineValid( k ) ? brandRow[k].w : 0.0; }

float brandInk( int k, vec2 q )
{
    if( !brandLineValid( k ) )
        return 0.0;
    vec4 row = brandRow[k];
    if( q.y < 0.0 || q.y > 1.0 || q.x < 0.0 || q.x > row.w )
        return 0.0;
    // Explicit level: called inside per-pixel branches, where implicit derivatives are undefined.
    return textureLod( brandTex, vec2( q.x / max( row.w, 1e-4 ) * row.x, mix( row.z, row.y, q.y ) ), 0.0 ).r;
}

float brandText( int k, vec2 P, vec2 org, float h ) { return brandInk( k, ( P - org ) / h ); }

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int( brandLogoInfo.z + 0.5 ) == 1; }
float brandLogoAsp() { return max( brandLogoInfo.y, 0.05 ); }

// Explicit mip level because the logo is drawn inside per-pixel branches, where automatic derivatives are
// undefined on some drivers.
vec4 brandLogoPML( vec2 q, float lod )
{
    if( !brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0 )
        return vec4( 0.0 );
    return textureLod( brandLogo, vec2( q.x, 1.0 - q.y ), lod ) * brandLogoInfo.w;
}

float brandLogoLod( float h )
{
    return max( 0.0, log2( max( brandLogoPos.w, 1.0 ) / max( h * resolution.y, 1.0 ) ) );
}

vec4 brandLogoPM( vec2 q ) { return brandLogoPML( q, 0.0 ); }

vec4 brandLogoAt( vec2 P, vec2 org, float h )
{
    return brandLogoPML( ( P - org ) / vec2( h * brandLogoAsp(), h ), brandLogoLod( h ) );
}

float brandLogoGap( float h )
{
    return brandWithText() ? 1.25 * h * brandLogoPos.z * brandLogoAsp() + 0.35 * h : 0.0;
}

vec4 brandLogoBeside( vec2 P, vec2 textOrg, float h )
{
    if( !brandWithText() )
        return vec4( 0.0 );
    float lh = 1.25 * h * brandLogoPos.z;
    vec2 org = vec2( textOrg.x - brandLogoGap( h ), textOrg.y + ( h - lh ) * 0.5 );
    org += 3.0 * h * brandLogoPos.xy;
    return brandLogoAt( P, org, lh );
}

vec4 brandLogoAfter( vec2 P, vec2 textOrg, float h, float textW )
{
    if( !brandWithText() )
        return vec4( 0.0 );
    float lh = 1.25 * h * brandLogoPos.z;
    vec2 org = vec2( textOrg.x + textW + 0.35 * h, textOrg.y + ( h - lh ) * 0.5 );
    org += 3.0 * h * brandLogoPos.xy;
    return brandLogoAt( P, org, lh );
}

// Line k aligned left, right or centred on org (the bottom of the line box).
float brandL( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org, h ); }
float brandR( int k, vec2 P, vec2 org, float h )
{
    return brandText( k, P, org - vec2( brandW( k ) * h, 0.0 ), h );
}
float brandC( int k, vec2 P, vec2 org, float h )
{
    return brandText( k, P, org - vec2( 0.5 * brandW( k ) * h, 0.0 ), h );
}

// Bold: the line merged with a copy shifted sideways by 0.075 * b line heights.
float brandLB( int k, vec2 P, vec2 org, float h, float b )
{
    float ink = brandL( k, P, org, h );
    if( b > 0.0 )
        ink = max( ink, brandL( k, P, org - vec2( 0.075 * b * h, 0.0 ), h ) );
    return ink;
}
float brandRB( int k, vec2 P, vec2 org, float h, float b )
{
    float ink = brandR( k, P, org, h );
    if( b > 0.0 )
        ink = max( ink, brandR( k, P, org + vec2( 0.075 * b * h, 0.0 ), h ) );
    return ink;
}

// The screen-anchored logo (placements 2 to 6) over the finished effect.
vec4 brandScreen( vec4 c, vec2 uv )
{
    int pl = int( brandLogoInfo.z + 0.5 );
    if( !brandHasLogo() || pl < 2 )
        return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if( w > 0.92 * A )
    {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    const float m = 0.045;
    vec2 corner;
    if( pl == 2 )
        corner = vec2( m, 1.0 - m - h );
    else if( pl == 3 )
        corner = vec2( A - m - w, 1.0 - m - h );
    else if( pl == 4 )
        corner = vec2( m, m );
    else if( pl == 5 )
        corner = vec2( A - m - w, m );
    else
        corner = vec2( ( A - w ) * 0.5, ( 1.0 - h ) * 0.5 );
    corner += brandLogoPos.xy * vec2( A, 1.0 );
    vec4 l = brandLogoAt( toP( uv ), corner, h );
    return l + c * ( 1.0 - l.a );
}
