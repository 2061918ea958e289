#version 410 core
// Per-pixel reveal history at the stabilised size: a pixel reveals when enough of its 3 x 3 neighbourhood
// changed, so single noisy pixels do not.
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

float lumaOf( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

void main()
{
    // Every tap is a whole texel of a texture of this size: read without the filter, clamped at the edges as
    // a clamped linear fetch would be.
    ivec2 centre = ivec2( gl_FragCoord.xy );
    ivec2 last = textureSize( curTex, 0 ) - 1;
    float n = 0.0;
    for( int j = -1; j <= 1; ++j )
    {
        for( int i = -1; i <= 1; ++i )
        {
            ivec2 p = clamp( centre + ivec2( i, j ), ivec2( 0 ), last );
            vec4 c = texelFetch( curTex, p, 0 );
            vec4 q = texelFetch( prevTex, p, 0 );
            float change = max( abs( lumaOf( c.rgb ) - lumaOf( q.rgb ) ), 0.8 * abs( c.a - q.a ) );
            n += change >= thr ? 1.0 : 0.0;
        }
    }
    float raw = smoothstep( 2.5, 5.0, n ) * warm;
    float hb = 0.5 * texelFetch( histTex, centre, 0 ).r
             + 0.125 * ( texelFetch( histTex, min( centre + ivec2( 2, 0 ), last ), 0 ).r + texelFetch( histTex, max( centre - ivec2( 2, 0 ), ivec2( 0 ) ), 0 ).r
                       + texelFetch( histTex, min( centre + ivec2( 0, 2 ), last ), 0 ).r + texelFetch( histTex, max( centre - ivec2( 0, 2 ), ivec2( 0 ) ), 0 ).r );
    float h = max( raw, hb * decay );
    fragColor = vec4( h, raw, 0.0, 1.0 );
}
