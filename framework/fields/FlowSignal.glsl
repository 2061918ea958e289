#version 410 core
// One level of the flow pyramid, from the next finer level (or, for the first level, from the mask field):
// the tracked signal averaged over the level's texel, its gradient, and the subject mask. The gradient is
// the difference across the texel's own box (half a level texel either side), so it is the derivative of
// the very signal the flow compares between frames, and the window reads one texel per tap instead of five.
uniform sampler2D sourceTex;
uniform vec2 levelTexel;      // of the level written, in uv
uniform float fromMaskField;  // 1: the source is the mask field (soft mask g, luma a); 0: a finer level
in vec2 uv;
out vec4 fragColor;

// The signal (the soft mask plus a quarter of the luma) and the subject mask at p.
vec2 signalAndMask( vec2 p )
{
    vec4 s = texture( sourceTex, p );
    return fromMaskField > 0.5 ? vec2( 0.75 * s.g + 0.25 * s.a, s.g ) : s.ra;
}

void main()
{
    vec2 centre = signalAndMask( uv );
    vec2 h = 0.5 * levelTexel;
    float gx = ( signalAndMask( uv + vec2( h.x, 0.0 ) ).x - signalAndMask( uv - vec2( h.x, 0.0 ) ).x ) / levelTexel.x;
    float gy = ( signalAndMask( uv + vec2( 0.0, h.y ) ).x - signalAndMask( uv - vec2( 0.0, h.y ) ).x ) / levelTexel.y;
    fragColor = vec4( centre.x, gx, gy, centre.y );
}
