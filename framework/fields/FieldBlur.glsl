#version 410 core
// One axis of two separable Gaussians: sigma 2 texels (9 taps) into g and sigma 12 texels (15 taps, 3 texels
// apart) into b. The horizontal pass blurs r; the vertical pass blurs the horizontal results in g and b.
//
// The narrow kernel reads its outer taps in pairs: a linear fetch placed between texels i and i + 1 at
// (i w_i + (i + 1) w_i+1) / (w_i + w_i+1) returns (w_i v_i + w_i+1 v_i+1) / (w_i + w_i+1), so weighted by
// w_i + w_i+1 it is exactly their share of the discrete kernel, and nine taps take five fetches. The wide
// taps are three texels apart, which a linear fetch cannot pair: each reads its texel with texelFetch, which
// skips the filter. Both clamp at the grid's edges as the taps of the discrete kernel do. The centre stays a
// filtered fetch, as the passed-through r and a always were read.
uniform sampler2D src;
uniform vec2 dir;  // one texel along the axis, in uv
uniform float passIndex;
in vec2 uv;
out vec4 fragColor;

const float narrow1 = exp( -1.0 / 8.0 );
const float narrow2 = exp( -4.0 / 8.0 );
const float narrow3 = exp( -9.0 / 8.0 );
const float narrow4 = exp( -16.0 / 8.0 );
const float narrowPair12 = narrow1 + narrow2;
const float narrowPair34 = narrow3 + narrow4;
const float narrowOffset12 = ( narrow1 + 2.0 * narrow2 ) / narrowPair12;
const float narrowOffset34 = ( 3.0 * narrow3 + 4.0 * narrow4 ) / narrowPair34;
const float narrowSum = 1.0 + 2.0 * ( narrowPair12 + narrowPair34 );

const float wideWeights[8] = float[8]( 1.0, exp( -1.0 / 32.0 ), exp( -4.0 / 32.0 ), exp( -9.0 / 32.0 ),
                                       exp( -16.0 / 32.0 ), exp( -25.0 / 32.0 ), exp( -36.0 / 32.0 ),
                                       exp( -49.0 / 32.0 ) );

void main()
{
    bool horizontal = passIndex < 0.5;
    ivec2 p = ivec2( gl_FragCoord.xy );
    vec4 c = texture( src, uv );

    vec4 pairs12 = texture( src, uv + dir * narrowOffset12 ) + texture( src, uv - dir * narrowOffset12 );
    vec4 pairs34 = texture( src, uv + dir * narrowOffset34 ) + texture( src, uv - dir * narrowOffset34 );
    vec4 narrowTaps = c + narrowPair12 * pairs12 + narrowPair34 * pairs34;
    float narrow = ( horizontal ? narrowTaps.r : narrowTaps.g ) / narrowSum;

    ivec2 step = horizontal ? ivec2( 3, 0 ) : ivec2( 0, 3 );
    ivec2 last = textureSize( src, 0 ) - 1;
    float wide = horizontal ? c.r : c.b;
    float wideSum = 1.0;
    for( int i = 1; i <= 7; ++i )
    {
        vec4 ahead = texelFetch( src, min( p + step * i, last ), 0 );
        vec4 behind = texelFetch( src, max( p - step * i, ivec2( 0 ) ), 0 );
        wide += wideWeights[i] * ( horizontal ? ahead.r + behind.r : ahead.b + behind.b );
        wideSum += 2.0 * wideWeights[i];
    }
    fragColor = vec4( c.r, narrow, wide / wideSum, c.a );
}
