#version 410 core
// The subject's velocity and its inertial spring, in a 4 x 1 state:
//   texel 0  displacement D (uv), spring velocity (uv/s)
//   texel 1  the subject's velocity as the spring saw it, and before the noise gate (uv/s)
//   texel 2  centre of mass (uv), mass (the mask summed over the finest flow level)
//   texel 3  the centre's raw velocity one and two frames back (uv/s)
//
// The subject's velocity is the velocity of its centre of mass: exact for a rigid subject at any speed, and
// blind to texture and to the flow's reach. A silhouette's centre also twitches when limbs cross or cover
// each other, for a frame or two: a median of the last three frames removes those twitches, and a low-pass
// (time constant 125 ms) most of the sway a walk makes at its stride. When the mass jumps (the subject
// enters, leaves, or the key changes) the centre's step is no motion: the last raw velocity stands.
//
// The spring is driven by the change of that velocity, so the subject lags when it starts, overshoots when
// it stops and springs back, as one piece.
uniform sampler2D massSumTex;  // 1 x 1: (mass, mass x u, mass x v, 0)
uniform sampler2D stateTex;    // last frame's state
uniform float dt;
uniform float warm;
uniform float inertia;
out vec4 fragColor;

vec2 median3( vec2 a, vec2 b, vec2 c )
{
    return max( min( a, b ), min( max( a, b ), c ) );
}

void main()
{
    vec4 M = texelFetch( massSumTex, ivec2( 0 ), 0 );
    vec4 S0 = texelFetch( stateTex, ivec2( 0, 0 ), 0 );
    vec4 S1 = texelFetch( stateTex, ivec2( 1, 0 ), 0 );
    vec4 S2 = texelFetch( stateTex, ivec2( 2, 0 ), 0 );
    vec4 S3 = texelFetch( stateTex, ivec2( 3, 0 ), 0 );

    // A subject of less than a few texels has no centre worth following.
    float mass = M.x;
    bool present = mass > 4.0;
    vec2 centre = present ? M.yz / mass : vec2( 0.0 );
    bool wasPresent = S2.z > 4.0;
    vec2 raw = vec2( 0.0 );
    if( present && wasPresent )
        raw = abs( mass - S2.z ) > 0.25 * max( mass, S2.z ) ? S3.xy : ( centre - S2.xy ) / dt;
    raw = clamp( raw, vec2( -4.0 ), vec2( 4.0 ) ) * warm;

    vec2 smoothed = mix( S1.zw, median3( raw, S3.xy, S3.zw ), 1.0 - exp( -8.0 * dt ) ) * warm;
    // Below about 0.015 uv/s is keying or sensor noise and counts as none.
    vec2 vs = smoothed * smoothstep( 0.015, 0.035, length( smoothed ) );

    // Stiffness 101 (1.6 Hz) and damping ratio 0.35, so it overshoots visibly; semi-implicit Euler.
    vec2 acc = clamp( ( vs - S1.xy ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 sv = S0.zw + ( -k * S0.xy - c * S0.zw - 3.0 * inertia * acc ) * dt;
    vec2 D = clamp( S0.xy + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );

    int texel = int( gl_FragCoord.x );
    if( texel == 0 )
        fragColor = vec4( D, sv ) * warm;
    else if( texel == 1 )
        fragColor = vec4( vs, smoothed );
    else if( texel == 2 )
        fragColor = vec4( centre, present ? mass : 0.0, 0.0 );
    else
        fragColor = vec4( raw, S3.xy * warm );
}
