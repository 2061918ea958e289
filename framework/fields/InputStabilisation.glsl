#version 410 core
// The input with its alpha smoothed over time at the input's own resolution. Where the alpha has just
// vanished the previous colour fills in, so a fading edge keeps its colour instead of turning black.
// (fxChangeTaken comes with the program.)
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture( inputTexture, uv );
    // The previous copy has this target's size: each texel reads its own, without the filter.
    vec4 p = texelFetch( prevTex, ivec2( gl_FragCoord.xy ), 0 );
    float k = fxChangeTaken( amin, abs( c.a - p.a ), 0.1, 0.45 );
    float as = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
    vec3 straight = c.a > 0.02 ? c.rgb / c.a : ( p.a > 1e-3 ? p.rgb / p.a : vec3( 0.0 ) );
    fragColor = vec4( straight * as, as );
}
