#version 410 core
// One axis of two separable Gaussians: sigma 2 texels (9 taps) into g and sigma 12 texels (15 taps, 3 texels
// apart) into b. The horizontal pass blurs r; the vertical pass blurs the horizontal results in g and b.
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
in vec2 uv;
out vec4 fragColor;

void main()
{
    bool horizontal = passIndex < 0.5;
    vec4 c = texture( src, uv );
    float narrow = 0.0;
    float narrowWeight = 0.0;
    for( int i = -4; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 s = texture( src, uv + dir * float( i ) );
        narrow += w * ( horizontal ? s.r : s.g );
        narrowWeight += w;
    }
    float wide = 0.0;
    float wideWeight = 0.0;
    for( int i = -7; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 s = texture( src, uv + dir * float( 3 * i ) );
        wide += w * ( horizontal ? s.r : s.b );
        wideWeight += w;
    }
    fragColor = vec4( c.r, narrow / narrowWeight, wide / wideWeight, c.a );
}
