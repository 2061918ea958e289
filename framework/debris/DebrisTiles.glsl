#version 410 core
// The composite drawn tile by tile over the tiles some piece may reach: one instance of a four-vertex strip
// per texel of the bins, laid over its binTile x binTile pixels of the viewport (the last row and column cut
// at the viewport's edge). A tile whose set is empty folds to a point that covers no pixel; the composite
// built without pieces (FX_DEBRIS_EMPTY_TILES), a plain copy of the effect image, has drawn it already.
uniform usampler2D binTex;  // the pieces each tile may need, three words of 32
uniform vec2 viewSize;      // the viewport, whole pixels
uniform int binTile;        // tile side, pixels
flat out uvec3 tileSet;

void main()
{
    ivec2 bins = textureSize( binTex, 0 );
    ivec2 tile = ivec2( gl_InstanceID % bins.x, gl_InstanceID / bins.x );
    tileSet = texelFetch( binTex, tile, 0 ).xyz;
    bool drawn = any( notEqual( tileSet, uvec3( 0u ) ) );
    ivec2 corner = ivec2( gl_VertexID & 1, gl_VertexID >> 1 );
    vec2 at = min( vec2( ( tile + corner ) * binTile ), viewSize ) / viewSize;
    gl_Position = drawn ? vec4( at * 2.0 - 1.0, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
