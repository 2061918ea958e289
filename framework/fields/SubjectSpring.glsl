#version 410 core
// The subject's velocity and its inertial spring, in a 6 x 1 state:
//   texel 0  displacement D (uv), spring velocity (uv/s)
//   texel 1  the subject's velocity as the spring saw it, and before the noise gate (uv/s)
//   texel 2  centre of mass (uv), mass (the weighted mask summed over the finest flow level), the share of
//            the frame the subject covers
//   texel 3  the centre's raw velocity one and two frames back (uv/s)
//   texel 4  the first and second stages of the velocity's low-pass (uv/s)
//   texel 5  the velocity the spring rides: the subject's, with play (uv/s)
//
// The subject's velocity is the velocity of its centre of mass: exact for a rigid subject at any speed, and
// blind to texture and to the flow's reach. The mass is weighted towards the trunk, so limbs that swing,
// rise or cross move the centre little; what twitches remain for a frame or two a median of the last three
// frames removes, three low-pass stages (time constant 100 ms each) most of the sway a walk makes at its
// stride, and the play described below the rest. When the mass jumps (the subject enters, leaves, or the key changes) the centre's
// step is no motion: the last raw velocity stands.
//
// The spring is driven by the change of that velocity, so the subject lags when it starts, overshoots when
// it stops and springs back, as one piece: each swing about 0.3 of the one before.
uniform sampler2D massSumTex;  // 1 x 1: (mass, mass x u, mass x v, mask)
uniform float texelCount;      // texels summed into massSumTex
uniform sampler2D stateTex;    // last frame's state
uniform float dt;
uniform float warm;
uniform float inertia;
out vec4 fragColor;

vec2 median3( vec2 a, vec2 b, vec2 c )
{
    return max( min( a, b ), min( max( a, b ), c ) );
}

const float kFollow = 0.1;
const float kPlay = 0.08;
// The drive: a figure that stops from half a frame width a second within a fifth of a second swings past
// by about 0.012 uv at Inertia 1, well below the wrapper's rounded limit of 0.02.
const float kDrive = 1.5;

void main()
{
    vec4 M = texelFetch( massSumTex, ivec2( 0 ), 0 );
    vec4 S0 = texelFetch( stateTex, ivec2( 0, 0 ), 0 );
    vec4 S1 = texelFetch( stateTex, ivec2( 1, 0 ), 0 );
    vec4 S2 = texelFetch( stateTex, ivec2( 2, 0 ), 0 );
    vec4 S3 = texelFetch( stateTex, ivec2( 3, 0 ), 0 );
    vec4 S4 = texelFetch( stateTex, ivec2( 4, 0 ), 0 );
    vec4 S5 = texelFetch( stateTex, ivec2( 5, 0 ), 0 );

    // A subject of less than a few texels has no centre worth following.
    float mass = M.x;
    bool present = mass > 4.0;
    vec2 centre = present ? M.yz / mass : vec2( 0.0 );
    bool wasPresent = S2.z > 4.0;
    vec2 raw = vec2( 0.0 );
    if( present && wasPresent )
        raw = abs( mass - S2.z ) > 0.25 * max( mass, S2.z ) ? S3.xy : ( centre - S2.xy ) / dt;
    raw = clamp( raw, vec2( -4.0 ), vec2( 4.0 ) ) * warm;

    float follow = 1.0 - exp( -dt / kFollow );
    vec2 firstStage = mix( S4.xy, median3( raw, S3.xy, S3.zw ), follow ) * warm;
    vec2 secondStage = mix( S4.zw, firstStage, follow ) * warm;
    vec2 smoothed = mix( S1.zw, secondStage, follow ) * warm;
    // Below about 0.015 uv/s is keying or sensor noise and counts as none.
    vec2 gated = smoothed * smoothstep( 0.015, 0.035, length( smoothed ) );
    // What the spring rides follows that velocity with play: it moves only when the velocity leaves a band
    // of kPlay around it, so what is left of the bob and sway of a stride, a turn or a raised arm drives
    // nothing, while starting, stopping and turning back do. Once the subject is (nearly) at rest a slow
    // pull (0.5 s) closes what the play left over.
    vec2 gap = gated - S5.xy;
    float gapLength = length( gap );
    vec2 ridden = gapLength > kPlay ? gated - gap * ( kPlay / gapLength ) : S5.xy;
    float atRest = 1.0 - smoothstep( 0.5 * kPlay, kPlay, length( gated ) );
    ridden = mix( ridden, gated, ( 1.0 - exp( -dt / 0.5 ) ) * atRest ) * warm;

    vec2 acc = clamp( ( ridden - S5.xy ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 sv = S0.zw + ( -k * S0.xy - c * S0.zw - kDrive * inertia * acc ) * dt;
    vec2 D = clamp( S0.xy + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );

    int texel = int( gl_FragCoord.x );
    if( texel == 0 )
        fragColor = vec4( D, sv ) * warm;
    else if( texel == 1 )
        fragColor = vec4( gated, smoothed );
    else if( texel == 2 )
        fragColor = vec4( centre, present ? mass : 0.0, clamp( M.w / max( texelCount, 1.0 ), 0.0, 1.0 ) );
    else if( texel == 3 )
        fragColor = vec4( raw, S3.xy * warm );
    else if( texel == 4 )
        fragColor = vec4( firstStage, secondStage );
    else
        fragColor = vec4( ridden, 0.0, 0.0 );
}
