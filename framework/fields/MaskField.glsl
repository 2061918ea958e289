#version 410 core
// The subject on the field grid: coverage in r and luma of the premultiplied input in a, each the mean of a
// 2 x 2 supersample of the field texel.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;

void main()
{
    int mode = int( maskMode + 0.5 );
    float m = 0.0;
    float l = 0.0;
    for( int i = 0; i < 4; ++i )
    {
        vec2 offset = vec2( ( i & 1 ) == 0 ? -0.25 : 0.25, ( i & 2 ) == 0 ? -0.25 : 0.25 ) * fieldTexel;
        vec4 c = texture( inputTexture, clamp( uv + offset, 0.0, 1.0 ) * maxUV );
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
        float y = dot( s, vec3( 0.299, 0.587, 0.114 ) );
        float coverage;
        if( mode == 1 )
        {
            // Equal edges cannot occur: the key's edges are 0.08 apart.
            coverage = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * ( c.a >= 1e-4 ? 1.0 : 0.0 );
        }
        else if( mode == 2 )
            coverage = 1.0;
        else
            coverage = c.a;
        m += coverage;
        l += y * c.a;
    }
    fragColor = vec4( m / 4.0, 0.0, 0.0, l / 4.0 );
}
