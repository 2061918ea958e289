#version 410 core
// Sums blocks of 8 x 8 texels, one reduction step towards a single texel. Texels beyond the source's edge
// count as nothing.
uniform sampler2D sourceTex;
uniform ivec2 sourceSize;
out vec4 fragColor;

void main()
{
    ivec2 base = ivec2( gl_FragCoord.xy ) * 8;
    vec4 sum = vec4( 0.0 );
    for( int j = 0; j < 8; ++j )
    {
        for( int i = 0; i < 8; ++i )
        {
            ivec2 p = base + ivec2( i, j );
            if( p.x < sourceSize.x && p.y < sourceSize.y )
                sum += texelFetch( sourceTex, p, 0 );
        }
    }
    fragColor = sum;
}
