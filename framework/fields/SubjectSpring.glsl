#version 410 core
// The subject's velocity and its inertial spring, in an 11 x 1 state:
//   texel 0      displacement D (uv), spring velocity (uv/s)
//   texel 1      the subject's velocity after and before the noise gate (uv/s)
//   texel 2      centre of mass (uv), mass (the mask summed over the finest flow level), how far the subject
//                rides apart: 0 as one piece, 1 each moving thing on its own
//   texel 3      the centre's raw velocity this frame and the frame before (uv/s)
//   texel 4      the velocity the spring rides: the subject's, with play (uv/s), how far apart the parts
//                go (before the decision in texel 2), 0
//   texels 5-10  the raw velocities of the last eleven frames, newest first, two to a texel (uv/s)
//
// The subject's velocity is the velocity of its centre of mass: exact for a rigid subject at any speed, and
// blind to texture and to the flow's reach. A silhouette's centre also moves when its limbs do: it rises and
// falls twice a stride, sways as the legs swing and shifts as the figure turns or raises an arm. A median
// over the last eleven frames keeps a start or a stop (a step, which a median passes whole, half a window
// late) and drops that to-and-fro; a low-pass of 60 ms and the play described below take what is left. When
// the mass jumps (the subject enters, leaves, or the key changes) the centre's step is no motion: the last
// raw velocity stands.
//
// The spring is driven by the change of that velocity, so the subject lags when it starts, overshoots when
// it stops and springs back, as one piece: each swing about 0.3 of the one before.
//
// One piece is right for one figure. Where the subject is the whole frame (Full Frame, an opaque input) its
// centre never moves, and where it is several figures going their own ways the centre's motion is nobody's:
// there every moving thing rides on its own (the body pass and the wrapper read the weight in texel 2).
// The parts' motion tells them apart (see below).
uniform sampler2D massSumTex;  // 1 x 1: (mass, mass x u, mass x v, mass x squared offset from last centre)
uniform float texelCount;      // texels summed into massSumTex
uniform sampler2D stateTex;    // last frame's state
uniform sampler2D partsSumTex; // 1 x 1: mass x (offset . part velocity, offset x part velocity, speed, 0)
uniform float dt;
uniform float warm;
uniform float inertia;
out vec4 fragColor;

const int kHistory = 11;
const int kHistoryTexel = 5;
const float kFollow = 0.06;
const float kPlay = 0.07;
// The drive: a figure that stops from half a frame width a second within a fifth of a second swings past
// by about 0.013 uv at Inertia 1, well below the wrapper's rounded limit of 0.02.
const float kDrive = 0.8;

// Slot i of last frame's history (0 the newest).
vec2 historySlot( int i )
{
    vec4 t = texelFetch( stateTex, ivec2( kHistoryTexel + i / 2, 0 ), 0 );
    return ( i & 1 ) == 0 ? t.xy : t.zw;
}

float median( float v[kHistory] )
{
    for( int i = 1; i < kHistory; ++i )
    {
        float x = v[i];
        int j = i - 1;
        while( j >= 0 && v[j] > x )
        {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
    return v[kHistory / 2];
}

void main()
{
    vec4 M = texelFetch( massSumTex, ivec2( 0 ), 0 );
    vec4 S0 = texelFetch( stateTex, ivec2( 0, 0 ), 0 );
    vec4 S1 = texelFetch( stateTex, ivec2( 1, 0 ), 0 );
    vec4 S2 = texelFetch( stateTex, ivec2( 2, 0 ), 0 );
    vec4 S3 = texelFetch( stateTex, ivec2( 3, 0 ), 0 );
    vec4 S4 = texelFetch( stateTex, ivec2( 4, 0 ), 0 );
    int texel = int( gl_FragCoord.x );

    // A subject of less than a few texels has no centre worth following.
    float mass = M.x;
    bool present = mass > 4.0;
    vec2 centre = present ? M.yz / mass : vec2( 0.0 );
    bool wasPresent = S2.z > 4.0;
    vec2 raw = vec2( 0.0 );
    if( present && wasPresent )
        raw = abs( mass - S2.z ) > 0.25 * max( mass, S2.z ) ? S3.xy : ( centre - S2.xy ) / dt;
    raw = clamp( raw, vec2( -4.0 ), vec2( 4.0 ) ) * warm;

    // The history moves one slot along: slot 0 takes this frame's raw velocity.
    if( texel >= kHistoryTexel )
    {
        int first = 2 * ( texel - kHistoryTexel );
        vec2 a = first == 0 ? raw : historySlot( first - 1 );
        vec2 b = historySlot( first );
        fragColor = vec4( a, b ) * warm;
        return;
    }

    float xs[kHistory];
    float ys[kHistory];
    xs[0] = raw.x;
    ys[0] = raw.y;
    for( int i = 1; i < kHistory; ++i )
    {
        vec2 h = historySlot( i - 1 );
        xs[i] = h.x;
        ys[i] = h.y;
    }
    vec2 med = vec2( median( xs ), median( ys ) );
    vec2 smoothed = mix( S1.zw, med, 1.0 - exp( -dt / kFollow ) ) * warm;
    // Below about 0.015 uv/s is keying or sensor noise and counts as none.
    vec2 gated = smoothed * smoothstep( 0.015, 0.035, length( smoothed ) );
    // What the spring rides follows that velocity with play: it moves only when the velocity leaves a band
    // of kPlay around it, so what is left of the to-and-fro of a stride drives nothing, while starting,
    // stopping and turning back do. Once the subject is (nearly) at rest a slow pull (0.5 s) closes what the
    // play left over.
    vec2 gap = gated - S4.xy;
    float gapLength = length( gap );
    vec2 ridden = gapLength > kPlay ? gated - gap * ( kPlay / gapLength ) : S4.xy;
    float atRest = 1.0 - smoothstep( 0.5 * kPlay, kPlay, length( gated ) );
    ridden = mix( ridden, gated, ( 1.0 - exp( -dt / 0.5 ) ) * atRest ) * warm;

    vec2 acc = clamp( ( ridden - S4.xy ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    // Stiffness 101 (1.6 Hz) and damping ratio 0.35, so it overshoots visibly; semi-implicit Euler.
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 sv = S0.zw + ( -k * S0.xy - c * S0.zw - kDrive * inertia * acc ) * dt;
    vec2 D = clamp( S0.xy + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );

    // Apart: the subject covers (nearly) the frame, or it moves (a mean part speed of 0.04 uv/s and more)
    // and its parts' motion follows their place: the stretch, how much of the mean speed is spreading or
    // turning across the subject's own spread, is 1 for two figures going opposite ways and well below for
    // one figure whose limbs swing. The weight moves over a few tenths of a second.
    vec4 P = texelFetch( partsSumTex, ivec2( 0 ), 0 );
    float covered = clamp( M.x / max( texelCount, 1.0 ), 0.0, 1.0 );
    float stretch = 0.0;
    float meanSpeed = 0.0;
    if( present && wasPresent )
    {
        vec2 drift = centre - S2.xy;  // the mean offset from last frame's centre
        float spread = sqrt( max( M.w / mass - dot( drift, drift ), 1e-8 ) );
        meanSpeed = P.z / mass;
        stretch = length( P.xy / mass ) / ( spread * max( meanSpeed, 1e-4 ) );
    }
    float target = max( smoothstep( 0.75, 0.92, covered ),
                        smoothstep( 0.04, 0.1, meanSpeed ) * smoothstep( 0.55, 0.85, stretch ) );
    float apart = mix( S4.z, target, 1.0 - exp( -dt / 0.3 ) ) * warm;
    // A frame that covers everything is apart at once (the first frame of an opaque clip included).
    apart = covered > 0.92 ? 1.0 : apart;
    // What the body pass and the wrapper take: a clear decision, so one figure whose limbs swing or who
    // raises an arm stays one piece, and figures going their own ways ride on their own.
    float apartWeight = smoothstep( 0.3, 0.7, apart );

    if( texel == 0 )
        fragColor = vec4( D, sv ) * warm;
    else if( texel == 1 )
        fragColor = vec4( gated, smoothed );
    else if( texel == 2 )
        fragColor = vec4( centre, present ? mass : 0.0, apartWeight );
    else if( texel == 3 )
        fragColor = vec4( raw, S3.xy * warm );
    else
        fragColor = vec4( ridden, apart, 0.0 );
}
