#version 410 core
// Body velocity by regularised optical flow on the soft mask, and an inertial spring driven by the body's
// acceleration. One draw writes both pairs through two colour attachments: the spring pair (spring velocity,
// this frame's signal) and the body pair (velocity, displacement).
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 bodyOut;

float sig( vec2 p )
{
    vec4 f = texture( fieldTex, p );
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture( fieldTex, uv );
    vec4 P = texture( physTex, uv );
    vec4 V = texture( physVTex, uv );

    // Lucas-Kanade over a 5 x 5 window with Tikhonov regularisation against the aperture problem.
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for( int j = -2; j <= 2; ++j )
    {
        for( int i = -2; i <= 2; ++i )
        {
            vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
            vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
                           ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
            vec4 vq = texture( physVTex, q );
            float t = ( sig( q ) - ( 0.75 * vq.b + 0.25 * vq.a ) ) / dt;
            float w = exp( -float( i * i + j * j ) * 0.25 );
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
    vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
    vn = clamp( vn, vec2( -4.0 ), vec2( 4.0 ) );
    // Below 0.03 uv/s is keying or sensor noise.
    vn *= smoothstep( 0.03, 0.09, length( vn ) );
    float w = smoothstep( 20.0, 200.0, tr ) * warm;

    // Velocities from inside the subject count more, so limbs move as a whole.
    vec2 nbr = vec2( 0.0 );
    float nbrWeight = 0.0;
    for( int k = 0; k < 8; ++k )
    {
        float angle = 6.28318530718 * float( k ) / 8.0;
        vec2 q = uv + vec2( cos( angle ), sin( angle ) ) * e * 2.5;
        float weight = 0.3 + texture( fieldTex, q ).g;
        nbr += texture( physTex, q ).rg * weight;
        nbrWeight += weight;
    }
    nbr /= nbrWeight;

    float inside = smoothstep( 0.3, 0.7, F.g );
    float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
    vec2 vel = mix( mix( nbr, P.rg, 0.35 ) * keep, vn, 0.6 * w ) * warm;
    vec2 acc = clamp( ( vel - P.rg ) / dt, vec2( -6.0 ), vec2( 6.0 ) );

    // Spring at 1.6 Hz with damping ratio 0.35, in the subject's frame; semi-implicit Euler.
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 sv = V.rg + ( -k * P.ba - c * V.rg - 3.0 * inertia * acc ) * dt;
    vec2 D = clamp( P.ba + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );

    springOut = vec4( sv * warm, F.g, F.a );
    bodyOut = vec4( vel, D * warm );
}
