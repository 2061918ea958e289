// ---------------------------------------------------------------- KALO helpers
// uv and P of the pixel, one texel, and the input there (premultiplied, straight, luma).
// One line: GLSL 4.10 has no line continuation.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 texel = 1.0 / max( resolution, vec2( 1.0 ) ); vec4 inPM = srcPM( uv ); vec3 inRGB = inPM.a > 1e-4 ? inPM.rgb / inPM.a : vec3( 0.0 ); float inLuma = luma( inRGB );

vec3 hsv2rgb( vec3 c )
{
    vec3 p = abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
    return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

// The effect's exit: relief lighting, the blend with the input, and the premultiplied guard.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
    vec4 o = srcPM( uv );
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
    vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
    float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
    return safePM( vec4( c * aa, aa ) );
}
// ---------------------------------------------------------------- end KALO helpers

void main()
{
    SETUP
    float px = PX();
    float cs = Dot * px * ( 1.0 + Gap );
    vec2 id = floor( P / cs );
    vec3 h = hash32( id );
    // The centre wanders within the cell; the amplitude pulses with a per-cell phase.
    vec2 c = ( id + 0.5 ) * cs + ( h.xy - 0.5 ) * cs * Jitter * ( 0.6 + 0.4 * sin( time * 3.0 + h.z * 9.0 ) );
    vec4 sp = srcPM( toUV( c ) );
    float d = length( P - c ) / ( Dot * px * 0.5 * ( 0.7 + 0.5 * h.z ) );
    float present = step( 0.4, sp.a );
    float dotm = ( 1.0 - smoothstep( 0.8, 1.0, d ) ) * present;
    float gl = exp( -0.8 * d * d ) * Glow * 0.5 * present;
    vec3 spRGB = sp.a > 1e-3 ? sp.rgb / sp.a : vec3( 0.0 );
    vec3 dc = hsv2rgb( vec3( Hue + 0.04 * h.x, 0.9, 0.75 + 0.35 * luma( spRGB ) ) );
    fragColor = finish( dc * ( dotm + gl ), clamp( dotm + gl, 0.0, 1.0 ), uv );
}
