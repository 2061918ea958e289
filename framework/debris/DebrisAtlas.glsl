#version 410 core
// The debris atlas: 12 x 8 tiles of 32 x 32 texels, piece i in column i mod 12 and row i / 12, row 0 at the
// bottom. A tile spans the piece's local coordinates -1 to +1. In the frame a piece is born, its tile takes
// the square of the effect image (half-width size, in frame heights) around its birth place; every other
// tile is copied on unchanged.
uniform sampler2D fxTex;      // this frame's effect image (premultiplied)
uniform sampler2D prevAtlas;  // the atlas as it stood before this frame
uniform sampler2D s0Tex;      // the new state, stage 0: pos in xy
uniform sampler2D s2Tex;      // the new state, stage 2: size in x, spawned in z
uniform float aspect;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 grid = vec2( 12.0, 8.0 );
    vec2 t = clamp( floor( uv * grid ), vec2( 0.0 ), grid - 1.0 );
    int i = int( 12.0 * t.y + t.x );
    vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    if( S2.z < 0.5 )
    {
        // The texel itself, unfiltered, so a kept tile never drifts from copy to copy.
        fragColor = texelFetch( prevAtlas, ivec2( gl_FragCoord.xy ), 0 );
        return;
    }
    vec2 loc = fract( uv * grid ) * 2.0 - 1.0;
    vec2 c = texelFetch( s0Tex, ivec2( i, 0 ), 0 ).xy;
    fragColor = texture( fxTex, c + loc * S2.x * vec2( 1.0 / max( aspect, 1e-4 ), 1.0 ) );
}
