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
    float n = 0.0;
    for( int j = -1; j <= 1; ++j )
    {
        for( int i = -1; i <= 1; ++i )
        {
            vec2 p = uv + vec2( float( i ), float( j ) ) * texel;
            vec4 c = texture( curTex, p );
            vec4 q = texture( prevTex, p );
            float change = max( abs( lumaOf( c.rgb ) - lumaOf( q.rgb ) ), 0.8 * abs( c.a - q.a ) );
            n += change >= thr ? 1.0 : 0.0;
        }
    }
    float raw = smoothstep( 2.5, 5.0, n ) * warm;
    float hb = 0.5 * texture( histTex, uv ).r
             + 0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r
                       + texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
    float h = max( raw, hb * decay );
    fragColor = vec4( h, raw, 0.0, 1.0 );
}
