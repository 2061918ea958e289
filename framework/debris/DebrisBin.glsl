#version 410 core
// The debris bins: one texel per tile of binTile x binTile output pixels, holding in three words (piece i at
// bit i mod 32 of word i / 32) every piece the composite may draw or shadow with somewhere in the tile.
// Conservative: the composite's own reach circle against the tile's rectangle, a pixel of margin round it,
// and on the tiles that reach into the bottom 8 % of rows every piece that can cast a floor shadow within
// six of its sizes of the tile's columns (beyond that its shadow is far below one 8-bit step). Corrupt and
// dead pieces, which the composite skips, are left out.
uniform sampler2D s0Tex;  // stage 0: pos, vel
uniform sampler2D s1Tex;  // stage 1: life, grav, ang, spin
uniform sampler2D s2Tex;  // stage 2: size, sd, spawned, lifeS
uniform sampler2D s3Tex;  // stage 3: z, vz, tilt, tspd
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform vec2 viewSize;  // the composite's viewport, whole pixels
uniform int binTile;     // tile side, pixels
out uvec4 bins;

const float DCAM = 2.0;
const float FLOOR_Y = 0.03;
const float STATE_MAX = 1e15;

bool sane( vec4 v, float limit )
{
    return all( lessThan( floatBitsToUint( v ) & uvec4( 0x7fffffffu ), uvec4( floatBitsToUint( limit ) ) ) );
}

float perspOf( float z ) { return DCAM / max( DCAM + z, 0.35 ); }

void main()
{
    ivec2 tileAt = ivec2( gl_FragCoord.xy );
    vec2 size = viewSize;
    // The tile's rectangle in P = ( u * aspect, v ); its pixel centres lie half a pixel inside.
    vec2 lo = vec2( tileAt * binTile ) / size;
    vec2 hi = vec2( min( ( tileAt + 1 ) * binTile, ivec2( viewSize ) ) ) / size;
    lo.x *= aspect;
    hi.x *= aspect;
    float margin = max( aspect / size.x, 1.0 / size.y );
    bool shadowRows = lo.y < 0.08 + 1.0 / size.y;
    vec2 C = vec2( aspect * 0.5, 0.5 );
    float flutAmp = mFlutW > 0.0 ? mFlutA / mFlutW : 0.0;

    uvec3 set = uvec3( 0u );
    for( int i = 0; i < 96; ++i )
    {
        vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
        vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
        vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
        vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
        if( !( sane( S0, STATE_MAX ) && sane( S1, STATE_MAX ) && sane( S2, STATE_MAX ) && sane( S3, STATE_MAX ) ) )
            continue;
        if( !( S1.x > 0.0 ) )
            continue;

        // The composite's reach, as it computes it.
        float persp = perspOf( S3.x );
        vec2 cp = C + ( vec2( S0.x * aspect, S0.y ) - C ) * persp;
        vec2 vP = vec2( S0.z * aspect, S0.w ) * persp;
        float spd = length( vP );
        float sz0 = S2.x * persp;
        float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7
                  + max( mFlutA * 0.2, abs( flutAmp ) * persp ) + spd * lastDt * 1.5;
        vec2 d = cp - clamp( cp, lo, hi );
        bool hit = length( d ) <= ext * 1.001 + margin;

        // The floor shadow, a Gaussian across of deviation sz0 (at least 7e-4) under the piece.
        if( !hit && shadowRows && S0.y - FLOOR_Y < 0.2 && S1.x >= 0.001 )
        {
            float dx = cp.x - clamp( cp.x, lo.x, hi.x );
            hit = abs( dx ) <= 6.0 * max( abs( sz0 ), 1e-3 ) + margin;
        }
        if( hit )
            set[i / 32] |= 1u << uint( i % 32 );
    }
    bins = uvec4( set, 0u );
}
