// ---------------------------------------------------------------- ZorbFX common
// Shared by every effect program. uv runs 0..1 over the visible image, origin bottom-left; input texture
// coordinates are uv * maxUV; P space is (uv.x * ASPECT(), uv.y), one image height tall, so circles stay
// round. All colours are premultiplied. Every sampler lookup clamps its uv to [0, 1].
// The assembly rewrites this text: smoothstep, normalize, sqrt, pow, atan, log2 and log become their
// guarded fx twins, so they are called here only with the overloads the guards define.

uniform vec2 maxUV;
uniform sampler2D maskField;    // r subject mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;
uniform float beatClock;        // host bars elapsed
uniform sampler2D motionField;  // r motion history, g raw motion, b luma
uniform sampler2D physField;    // rg body velocity (uv / s), ba inertial spring displacement (uv)

// Effect memory and past frames; left unbound unless the effect enables its memory passes.
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;

#define PI 3.14159265359
#define TAU 6.28318530718

// ---------------------------------------------------------------- field and memory access

vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }

vec4 echoAt( int i, vec2 p )
{
    vec2 q = clamp( p, 0.0, 1.0 );
    if( i == 0 )
        return texture( echoTex0, q );
    if( i == 1 )
        return texture( echoTex1, q );
    if( i == 2 )
        return texture( echoTex2, q );
    return texture( echoTex3, q );
}

vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }
vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }

// Per-cell data: every texel of a cell holds the same value, so the unfiltered texel is read.
vec4 stateCell( vec2 p )
{
    ivec2 size = textureSize( stateTex, 0 );
    return texelFetch( stateTex, clamp( ivec2( p * vec2( size ) ), ivec2( 0 ), size - 1 ), 0 );
}
vec4 preCell( vec2 p )
{
    ivec2 size = textureSize( preTex, 0 );
    return texelFetch( preTex, clamp( ivec2( p * vec2( size ) ), ivec2( 0 ), size - 1 ), 0 );
}

vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

// ---------------------------------------------------------------- geometry

// Both guard against a zero-height resolution (an unset uniform).
float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }

vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }

// rot2(a) * v turns v counter-clockwise by a radians.
mat2 rot2( float a )
{
    float c = cos( a );
    float s = sin( a );
    return mat2( c, s, -s, c );
}

// ---------------------------------------------------------------- hashes
// Sine-free hashes: stable across drivers, unlike fract(sin(x) * big), whose precision varies. They read
// nothing but their argument, so per-cell values do not change from frame to frame.

float hash11( float p )
{
    p = fract( p * 0.1031 );
    p *= p + 33.33;
    p *= p + p;
    return fract( p );
}

float hash21( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * 0.1031 );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.x + q.y ) * q.z );
}

vec2 hash22( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.xx + q.yz ) * q.zy );
}

vec3 hash32( vec2 p )
{
    vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    q += dot( q, q.yxz + 33.33 );
    return fract( ( q.xxy + q.yzz ) * q.zyx );
}

// ---------------------------------------------------------------- noise

float vnoise( vec2 p )
{
    vec2 i = floor( p );
    vec2 f = fract( p );
    vec2 u = f * f * ( 3.0 - 2.0 * f );
    float a = hash21( i );
    float b = hash21( i + vec2( 1.0, 0.0 ) );
    float c = hash21( i + vec2( 0.0, 1.0 ) );
    float d = hash21( i + vec2( 1.0, 1.0 ) );
    return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

// 3D simplex noise, the classic public-domain GLSL formulation (permutation polynomial, gradients on a
// 7 x 7 grid mapped onto an octahedron).
vec3 _m289( vec3 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _m289( vec4 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _perm( vec4 x ) { return _m289( ( ( x * 34.0 ) + 1.0 ) * x ); }
// First-order Taylor expansion of 1 / sqrt(r) around 0.7 (gradient lengths lie close to it).
vec4 _tis( vec4 r ) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise( vec3 v )
{
    const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );
    const vec4 D = vec4( 0.0, 0.5, 1.0, 2.0 );

    // Skew to the simplex cell and find the first corner.
    vec3 i = floor( v + dot( v, C.yyy ) );
    vec3 x0 = v - i + dot( i, C.xxx );

    // The other three corners, by ordering the offsets within the cell.
    vec3 g = step( x0.yzx, x0.xyz );
    vec3 l = 1.0 - g;
    vec3 i1 = min( g.xyz, l.zxy );
    vec3 i2 = max( g.xyz, l.zxy );
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = _m289( i );
    vec4 p = _perm( i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) );
    p = _perm( p + i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) );
    p = _perm( p + i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );

    // Gradients: 7 x 7 points over a square, folded onto an octahedron.
    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
    vec4 x_ = floor( j * ns.z );
    vec4 y_ = floor( j - 7.0 * x_ );
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs( x ) - abs( y );
    vec4 b0 = vec4( x.xy, y.xy );
    vec4 b1 = vec4( x.zw, y.zw );
    vec4 s0 = floor( b0 ) * 2.0 + 1.0;
    vec4 s1 = floor( b1 ) * 2.0 + 1.0;
    vec4 sh = -step( h, vec4( 0.0 ) );
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 p0 = vec3( a0.xy, h.x );
    vec3 p1 = vec3( a0.zw, h.y );
    vec3 p2 = vec3( a1.xy, h.z );
    vec3 p3 = vec3( a1.zw, h.w );

    vec4 norm = _tis( vec4( dot( p0, p0 ), dot( p1, p1 ), dot( p2, p2 ), dot( p3, p3 ) ) );
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    // Radial kernel (0.6 - d^2)^4 per corner.
    vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
    m = m * m;
    return 42.0 * dot( m * m, vec4( dot( p0, x0 ), dot( p1, x1 ), dot( p2, x2 ), dot( p3, x3 ) ) );
}

float fbm2( vec2 p )
{
    float s = 0.0;
    float a = 0.5;
    mat2 r = rot2( 0.5 );
    for( int k = 0; k < 5; ++k )
    {
        s += a * vnoise( p );
        p = r * p * 2.03 + 11.7;
        a *= 0.5;
    }
    // Divided by the sum of the amplitudes, so the range stays [0, 1).
    return s / 0.96875;
}

float fbm3( vec3 p )
{
    float s = 0.0;
    float a = 0.5;
    for( int k = 0; k < 4; ++k )
    {
        s += a * snoise( p );
        p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---------------------------------------------------------------- colour and input

float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

// The ride's displacement as it is shown: a limit that rounds off rather than clips (small displacements
// pass almost unchanged, large ones approach 0.02 smoothly, so a big swing still peaks and comes back
// instead of sitting at the limit), and a dead zone below 0.0004, so nothing jitters at rest.
vec2 fxShownRide( vec2 D )
{
    float dl = length( D );
    if( dl <= 1e-6 )
        return vec2( 0.0 );
    return D * ( 0.02 * tanh( dl / 0.02 ) / dl ) * smoothstep( 0.0004, 0.0015, dl );
}

#ifdef FX_GENERIC_INERTIA
#if FX_GENERIC_INERTIA
// Where the subject is the whole frame the wrapper sets this to 1: every moving thing then rides on its
// own, and what it moves is the picture the effect reads, not the effect's own pattern, so a dot grid stays
// a grid of round dots while the walkers in it lag and overshoot.
float fxRideWhole = 0.0;
#define FX_CONTENT_RIDE 1
#endif
#endif

vec4 srcPM( vec2 p )
{
#ifdef FX_CONTENT_RIDE
    if( fxRideWhole > 0.0 )
        p -= fxShownRide( texture( physField, clamp( p, 0.0, 1.0 ) ).ba ) * Inertia * fxRideWhole;
#endif
    return texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV );
}

vec3 srcRGB( vec2 p )
{
    vec4 s = srcPM( p );
    return s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
}

// Scope and Mask_Source are option parameters carried as floats; rounded to the nearest option.
float maskAt( vec2 p )
{
    if( Scope < 0.5 )
        return 1.0;
    int m = int( Mask_Source + 0.5 );
    vec4 s = srcPM( p );
    if( m == 1 )
    {
        vec3 straight = s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
        return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( straight ) ) * step( 1e-4, s.a );
    }
    if( m == 2 )
        return 1.0;
    return s.a;
}

// Central differences in uv units; the mask is 1 inside the subject, so the gradient points into it.
vec2 fieldGrad( vec2 p, int ch )
{
    vec2 e = fieldTexel * 1.5;
    float dx = field( p + vec2( e.x, 0.0 ) )[ch] - field( p - vec2( e.x, 0.0 ) )[ch];
    float dy = field( p + vec2( 0.0, e.y ) )[ch] - field( p - vec2( 0.0, e.y ) )[ch];
    return vec2( dx, dy ) / ( 2.0 * e );
}

vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
    t = clamp( t, 0.0, 1.0 ) * 3.0;
    if( t < 1.0 )
        return mix( a, b, t );
    if( t < 2.0 )
        return mix( b, c, t - 1.0 );
    return mix( c, d, t - 2.0 );
}

// 0xRRGGBB as a colour.
vec3 hex( int h )
{
    return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0;
}

vec4 outPM( vec3 c, float a )
{
    a = clamp( a, 0.0, 1.0 );
    return vec4( clamp( c, 0.0, 1.0 ) * a, a );
}

// The last step of every effect. A NaN or infinity anywhere makes the pixel transparent black; otherwise
// the colour is kept at or below its alpha, because hosts composite premultiplied and a colour above alpha
// shows as a bright fringe.
vec4 safePM( vec4 c )
{
    if( any( isnan( c ) ) || any( isinf( c ) ) )
        return vec4( 0.0 );
    c = clamp( c, 0.0, 1.0 );
    return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}

vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }

// ---------------------------------------------------------------- end common

// Body velocity and inertial displacement in P units.
vec2 bodyVelP( vec2 p )
{
    vec2 v = bodyVel( p ) * 1.6;
    return vec2( v.x * ASPECT(), v.y );
}

vec2 inertiaP( vec2 p )
{
    vec2 d = inertiaD( p );
    return vec2( d.x * ASPECT(), d.y ) * Inertia;
}
