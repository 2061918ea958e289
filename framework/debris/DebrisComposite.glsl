#version 410 core
// The debris composite: every output pixel of a tile some piece may reach (DebrisTiles.glsl) walks the tile's
// set of pieces from the bin pass (DebrisBin.glsl) in index order, rejects those out of reach with a circle
// test and layers the rest, lit as small objects in the room, in front of or behind this frame's effect
// image. The result is the frame's final output, always valid premultiplied colour. Built with
// FX_DEBRIS_EMPTY_TILES it is the same for a pixel no piece reaches: the effect image, copied. With
// FX_DEBRIS_FULL_LOOP defined (the tests' reference) every pixel walks all 96 pieces instead. Each program is
// built for the material's shape (FX_DEBRIS_SHAPE: 0 fragment, 1 polygon, 2 leaf, 3 droplet, 4 cloud puff,
// 5 glint, 6 spark, 7 grain, 8 pixel), so the shading of the other eight folds away: a software rasteriser
// would otherwise run every branch of the chain below for every piece it shades.
//
// Scene: P = ( u * aspect, v ) in frame heights, the camera 2 frame heights from the performer, the key
// light from the upper left towards the viewer, the floor line at y = 0.03.
uniform sampler2D fxTex;     // this frame's effect image (premultiplied)
uniform sampler2D atlasTex;  // the pieces' images, 12 x 8 tiles, piece i at column i mod 12, row i / 12
uniform sampler2D s0Tex;     // stage 0: pos, vel
uniform sampler2D s1Tex;     // stage 1: life, grav, ang, spin
uniform sampler2D s2Tex;     // stage 2: size, sd, spawned, lifeS
uniform sampler2D s3Tex;     // stage 3: z, vz, tilt, tspd
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
#ifndef FX_DEBRIS_SHAPE
#define FX_DEBRIS_SHAPE 8
#endif
uniform vec4 viewRect;  // the viewport: lower left corner and size, whole pixels
#if !defined( FX_DEBRIS_FULL_LOOP ) && !defined( FX_DEBRIS_EMPTY_TILES )
flat in uvec3 tileSet;  // the pieces this pixel's tile may need (DebrisTiles.glsl)
#endif
out vec4 fragColor;

const float DCAM = 2.0;
const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );
const float FLOOR_Y = 0.03;
const vec2 ATLAS_GRID = vec2( 12.0, 8.0 );
// Far beyond any state the simulation writes; a piece holding more (or NaN, or infinity) is corrupt and is
// left out, so it cannot spoil the rest of the frame.
const float STATE_MAX = 1e15;

// Un-premultiply, with a stand-in where there is too little coverage to say.
vec3 unpm( vec4 c, vec3 d ) { return c.a > 0.001 ? c.rgb / c.a : d; }

// atan2 with a defined answer at the origin, the same on every driver.
float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }

// Premultiplied "over".
vec4 over( vec4 top, vec4 bottom ) { return top + bottom * ( 1.0 - top.a ); }

// True when every component is below limit in magnitude; false for NaN and infinity. Compared as bits
// (the magnitudes of positive floats order as their bit patterns do), so the test holds even where the
// compiler assumes that no value is NaN.
bool sane( vec4 v, float limit )
{
    return all( lessThan( floatBitsToUint( v ) & uvec4( 0x7fffffffu ), uvec4( floatBitsToUint( limit ) ) ) );
}

// Projection scale at depth z: nearer is bigger.
float perspOf( float z ) { return DCAM / max( DCAM + z, 0.35 ); }

// Takes the lowest piece out of a set of 96 (piece i at bit i mod 32 of word i / 32) and gives its index.
int takeLowest( inout uvec3 set )
{
    int word = set.x != 0u ? 0 : ( set.y != 0u ? 1 : 2 );
    uint bits = set[word];
    set[word] = bits & ( bits - 1u );
    return word * 32 + findLSB( bits );
}

bool anyLeft( uvec3 set ) { return any( notEqual( set, uvec3( 0u ) ) ); }

// An atlas sample at tile-local t (0 to 1 across the tile).
vec4 atlasAt( vec2 tile, vec2 t ) { return texture( atlasTex, ( tile + t ) / ATLAS_GRID ); }

void main()
{
    // From the pixel's place rather than an interpolated coordinate, so every program that draws a pixel of
    // the composite (tile by tile, whole viewport, full loop) sees the very same coordinates.
    vec2 uv = ( gl_FragCoord.xy - viewRect.xy ) / viewRect.zw;
    vec2 P = vec2( uv.x * aspect, uv.y );
    vec2 C = vec2( aspect * 0.5, 0.5 );
    vec4 f = texture( fxTex, uv );

    vec4 front = vec4( 0.0 );
    vec4 back = vec4( 0.0 );
    vec3 glowF = vec3( 0.0 );
    vec3 glowB = vec3( 0.0 );
    float floorShadow = 0.0;

    // A tile no piece reaches has nothing more to do: its program is built without the pieces.
#ifndef FX_DEBRIS_EMPTY_TILES
#ifdef FX_DEBRIS_FULL_LOOP
    uvec3 pieceSet = uvec3( 0xffffffffu );
#else
    uvec3 pieceSet = tileSet;
#endif

    // The room's light (env, floorLight), taken at the first piece this pixel shades.
    bool lit = false;
    vec3 env = vec3( 0.0 );
    vec3 floorLight = vec3( 0.0 );

    const int shape = FX_DEBRIS_SHAPE;
    bool shiny = shape == 1 || shape == 3 || shape == 8;
    bool blurred = shape != 3 && shape != 6;
    float foreMin = shape == 2 ? 0.38 : 0.2;
    // Sideways sway of a fluttering piece, per unit of perspective; none without a flutter frequency.
    float flutAmp = mFlutW > 0.0 ? mFlutA / mFlutW : 0.0;
    float pixelStep = floor( 15.0 * ptime );

    // Floor contact shadows, a soft ellipse on the bottom rows under every live piece near the floor, whether
    // or not the piece itself reaches the pixel. Other rows run no pass of this loop.
    uvec3 shadowSet = uv.y < 0.08 ? pieceSet : uvec3( 0u );
    while( anyLeft( shadowSet ) )
    {
        int i = takeLowest( shadowSet );
        vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
        float hgt = S0.y - FLOOR_Y;
        if( !( hgt < 0.2 ) )
            continue;
        vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
        vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
        vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
        if( !( sane( S0, STATE_MAX ) && sane( S1, STATE_MAX ) && sane( S2, STATE_MAX ) && sane( S3, STATE_MAX ) ) )
            continue;
        if( S1.x < 0.001 )
            continue;
        float persp = perspOf( S3.x );
        float cpx = C.x + ( S0.x * aspect - C.x ) * persp;
        float sz0 = S2.x * persp;
        vec2 sp = vec2( P.x - cpx, ( P.y - FLOOR_Y ) * 5.0 );
        float shadow = exp( -dot( sp, sp ) / max( 2.0 * sz0 * sz0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 ) * 0.5;
        floorShadow = max( floorShadow, shadow );
    }

    // The tile's pieces in index order. Each step first scans cheaply (three fetches and a circle test a
    // piece) to the next piece whose reach covers the pixel, then shades that one. A software rasteriser runs
    // both sides of a branch under a mask but leaves a loop once no pixel of its block is still in it, so the
    // shading costs only as often as some pixel of the block needs it.
    uvec3 rest = pieceSet;
    while( anyLeft( rest ) )
    {
        vec4 S0;
        vec4 S2;
        vec4 S3;
        float persp;
        vec2 cp;
        vec2 vP;
        float spd;
        float sz0;
        vec2 dp0;
        int piece = -1;
        while( anyLeft( rest ) )
        {
            int i = takeLowest( rest );
            S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
            S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
            S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );

            // Projection.
            persp = perspOf( S3.x );
            cp = C + ( vec2( S0.x * aspect, S0.y ) - C ) * persp;
            vP = vec2( S0.z * aspect, S0.w ) * persp;
            spd = length( vP );
            sz0 = S2.x * persp;

            // Reach: the drawn size with stretch and growth, the sway and one frame of travel.
            float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7
                      + max( mFlutA * 0.2, abs( flutAmp ) * persp ) + spd * lastDt * 1.5;
            dp0 = P - cp;
            if( dot( dp0, dp0 ) <= ext * ext )
            {
                piece = i;
                break;
            }
        }
        if( piece < 0 )
            break;

        vec4 S1 = texelFetch( s1Tex, ivec2( piece, 0 ), 0 );
        if( !( sane( S0, STATE_MAX ) && sane( S1, STATE_MAX ) && sane( S2, STATE_MAX ) && sane( S3, STATE_MAX ) ) )
            continue;
        vec2 pos = S0.xy;
        float z = S3.x;
        float life = S1.x;
        if( life <= 0.0 )
            continue;
        // Digital pieces blink out for whole 1/15 s steps.
        if( shape == 8 && h21( vec2( float( piece ), pixelStep ) ) < 0.18 )
            continue;

        // A loop rather than a branch: the rasteriser skips it for a block whose pixels have all been lit.
        while( !lit )
        {
            // Light bounced from the effect around the pixel (a single level: textureLod samples as texture).
            lit = true;
            vec2 ex = vec2( 0.05 / max( aspect, 1e-4 ), 0.0 );
            vec2 ey = vec2( 0.0, 0.05 );
            vec4 envS = textureLod( fxTex, uv + ex, 0.0 ) + textureLod( fxTex, uv - ex, 0.0 ) + textureLod( fxTex, uv + ey, 0.0 )
                      + textureLod( fxTex, uv - ey, 0.0 );
            env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );
            // Light bounced up from the floor; the same for every piece at this column.
            floorLight = unpm( textureLod( fxTex, vec2( uv.x, 0.04 ), 0.0 ), env ) * 0.25;
        }

        // Age and size: a piece swells by up to 35 % over the last half of its life.
        float age = ( 1.0 - life ) * mLife;
        float ph = S2.y;
        float endB = 1.0 - smoothstep( 0.0, 0.5, life );
        float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );
        if( !( sz > 1e-6 ) )
            continue;

        // Flutter: the sideways sway of a falling leaf.
        vec2 dp = dp0 - vec2( flutAmp * sin( mFlutW * age + ph ), 0.0 ) * persp;

        // One frame of shutter: the piece is drawn 1 + blurLen times longer along its travel.
        float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
        if( blurred && spd > 1e-4 )
        {
            vec2 e = vP / spd;
            dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
        }

        // The centre snaps to a grid of the piece's own size.
        if( mQuant > 0.5 )
        {
            float q = max( sz, 0.004 );
            dp = P - ( floor( cp / q ) + 0.5 ) * q;
        }

        // Orientation; a piece seen edge-on is foreshortened, a leaf less so.
        float ang = S1.z;
        float tilt = S3.z;
        if( mFlutW > 0.0 )
        {
            ang += 0.7 * sin( mFlutW * age + 1.3 * ph );
            tilt += 0.9 * sin( 0.7 * mFlutW * age + ph );
        }
        float ct = cos( tilt );
        float fore = max( abs( ct ), foreMin );

        // Local coordinates: -1 to +1 across the piece's tile.
        float ca = cos( ang );
        float sa = sin( ang );
        vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
        vec2 lf = vec2( l.x / fore, l.y );
        vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );
        vec2 tile = vec2( float( piece % 12 ), float( piece / 12 ) );

        // Surface of the tilted flat piece.
        float st = sin( tilt );
        vec3 n = normalize( vec3( ca * st, sa * st, ct ) );
        float dif = abs( dot( n, Lk ) );
        float backside = ct < 0.0 ? 0.62 : 1.0;

        float m = 0.0;
        vec4 c = vec4( 0.0 );
        float emissive = 0.0;
        float thick = 0.0;
        if( shape == 0 )
        {
            // Fragment: an irregular outline with a shaded cut edge.
            float th = satan( lf.y, lf.x );
            float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
            float r = length( lf );
            m = 1.0 - smoothstep( rr - 0.06, rr, r );
            thick = 0.35 * smoothstep( rr - 0.12 - 0.25 * ( 1.0 - fore ), rr - 0.04, r );
            c = atlasAt( tile, tuv );
        }
        else if( shape == 1 )
        {
            // Polygon of 3, 4 or 5 sides; the cut edge catches light.
            float nn = 3.0 + floor( 3.0 * fract( 0.37 * ph ) );
            float th = satan( lf.y, lf.x ) + ph;
            float rp = cos( 3.14159 / nn ) / cos( mod( th, 6.28318 / nn ) - 3.14159 / nn );
            float r = length( lf );
            m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
            thick = smoothstep( 0.82 * rp - 0.1 - 0.35 * ( 1.0 - fore ), 0.82 * rp - 0.02, r );
            c = atlasAt( tile, tuv );
            c.rgb += 0.3 * thick * c.a;
        }
        else if( shape == 2 )
        {
            // Leaf with a midrib.
            float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
            m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * ( abs( lf.y ) <= 1.0 ? 1.0 : 0.0 );
            thick = 0.25 * smoothstep( w - 0.1, w - 0.02, abs( lf.x ) );
            c = atlasAt( tile, tuv );
            c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
            c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
        }
        else if( shape == 3 )
        {
            // Droplet: a small clear sphere stretched along its travel, with a rim reflecting the room.
            vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
            vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
            q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
            float qq = dot( q, q );
            m = 1.0 - smoothstep( 0.85, 1.0, sqrt( qq ) );
            vec3 body = unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.6 ) );
            vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * qq, 0.0 ) ) );
            float rim = 1.0 - nd.z;
            float fr = rim * rim * rim;
            vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr );
            vec3 R = reflect( -Lk, nd );
            col += 1.6 * pow( max( R.z, 0.0 ), 50.0 );
            c = vec4( col, 0.85 + 0.15 * fr );
        }
        else if( shape == 4 )
        {
            // Cloud puff: three soft lobes rolling round each other; mAdditive of it glows.
            float rot = age * ( 0.6 + 0.4 * fract( ph ) );
            vec2 o1 = 0.45 * vec2( cos( ph + rot ), sin( ph + rot ) );
            vec2 o2 = 0.4 * vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) );
            vec2 d1 = l - o1;
            vec2 d2 = l - o2;
            m = 0.32 * ( exp( -2.2 * dot( l, l ) ) + 0.7 * exp( -3.0 * dot( d1, d1 ) ) + 0.6 * exp( -3.5 * dot( d2, d2 ) ) );
            // The picture it came from over grey smoke: un-premultiplying would switch hard between the
            // picture's colour and grey at every edge of its coverage, and the puff magnifies those edges.
            vec4 smoke = atlasAt( tile, clamp( 0.15 * l + 0.5, 0.02, 0.98 ) );
            c = vec4( smoke.rgb + vec3( 0.5 ) * ( 1.0 - smoke.a ), 1.0 );
            emissive = clamp( mAdditive, 0.0, 1.0 );
        }
        else if( shape == 5 )
        {
            // Light glint: a twinkling star.
            float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
            m = ( exp( -14.0 * dot( l, l ) )
                  + 0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) + exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) )
              * mix( 1.0, tw, mTwinkle );
            c = vec4( 1.6 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ), 1.0 );
            emissive = 1.0;
        }
        else if( shape == 6 )
        {
            // Spark: a bright head with a tail behind it, cooling from white through orange to red.
            vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
            vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
            float len = 1.0 + mStretch * spd * 14.0 + blurLen;
            float along = clamp( q.x / len, -1.0, 0.3 );
            m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) );
            m *= mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
            float cool = smoothstep( 0.0, 1.0, age / max( mLife, 0.001 ) );
            vec3 hot = 1.8 * mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 );
            c = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
            emissive = 1.0;
        }
        else if( shape == 7 )
        {
            // Grain: a small round bead of the tile's colour.
            m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
            c = vec4( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( piece ), 3.0 ) ) ), 1.0 );
        }
        else
        {
            // Pixel: an upright square, neither rotated nor foreshortened, with a shaded rim.
            vec2 lq = dp / sz;
            float edge = max( abs( lq.x ), abs( lq.y ) );
            m = edge <= 0.7 ? 1.0 : 0.0;
            thick = edge >= 0.55 ? 0.4 : 0.0;
            c = atlasAt( tile, clamp( 0.5 * lq + 0.5, 0.02, 0.98 ) );
        }

        // Lighting of the solid shapes: key light, the room and the floor.
        if( emissive < 0.5 && shape != 3 )
        {
            vec3 alb = unpm( c, vec3( 0.5 ) );
            float nearFloor = exp( -max( pos.y - FLOOR_Y, 0.0 ) * 10.0 );
            vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorLight * nearFloor * alb;
            col = mix( col, 0.55 * col, thick );
            if( shiny )
            {
                vec3 R = reflect( -Lk, n );
                col += 0.8 * pow( max( R.z, 0.0 ), 40.0 );
            }
            c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
        }

        // No two pieces quite alike.
        c.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );

        if( shape == 4 )
        {
            // The same mass over a bigger area.
            float grow = 1.0 + mExpand * ( 1.0 - life );
            m /= grow * grow;
        }
        else if( shape == 5 )
        {
            m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );
        }

        // End of life: the outline melts into a soft blob.
        float rb2 = dot( lf, lf );
        float blob = 0.85 * exp( -1.6 * rb2 );
        m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );

        // Depth: out-of-focus pieces are thinner, far ones dimmer.
        float dof = clamp( abs( z ) * 0.35, 0.0, 0.6 );
        m *= 1.0 - 0.35 * dof;
        if( z > 0.0 )
            c.rgb *= 1.0 - clamp( 0.18 * z, 0.0, 0.45 );

        // Fade over the last 30 % of the life; a long smear is thinner.
        m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
        if( !( m > 0.001 ) )
            continue;

        // Layers: in front of the body when nearer than it, else behind; later pieces lie over earlier ones.
        vec3 glow = c.rgb * m * emissive;
        c *= ( 1.0 - emissive ) * m;
        c = vec4( max( c.rgb, vec3( 0.0 ) ), clamp( c.a, 0.0, 1.0 ) );
        if( !( sane( c, STATE_MAX ) && sane( vec4( glow, 0.0 ), STATE_MAX ) ) )
            continue;
        if( z < -0.05 )
        {
            glowF += glow;
            front = c + front * ( 1.0 - c.a );
        }
        else
        {
            glowB += glow;
            back = c + back * ( 1.0 - c.a );
        }
    }
#endif

    vec4 gB = vec4( glowB, clamp( max( glowB.r, max( glowB.g, glowB.b ) ), 0.0, 1.0 ) );
    vec4 gF = vec4( glowF, clamp( max( glowF.r, max( glowF.g, glowF.b ) ), 0.0, 1.0 ) );

    // Behind pieces show only where the effect image is not opaque; front pieces over everything.
    vec4 behind = over( back, gB );
    behind = over( behind, vec4( 0.0, 0.0, 0.0, clamp( floorShadow, 0.0, 1.0 ) ) );
    vec4 res = over( f, behind );
    vec4 infront = over( front, gF );
    vec4 o = over( infront, res );
    if( !sane( o, 1e30 ) )
        o = f;
    o.a = clamp( o.a, 0.0, 1.0 );
    o.rgb = clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) );
    fragColor = o;
}
