#version 410 core
// One step of the 96 debris pieces. Piece i owns texel (i, 0) of four state textures:
//   stage 0  pos (frame units, y up), vel (frame units/s)
//   stage 1  life (1 at birth, dead at 0), grav (frame heights/s^2), ang (rad), spin (rad/s)
//   stage 2  size (half-width in frame heights), sd (phase in [0, 97)), spawned (1 in the birth frame only),
//            lifeS (lifetime factor; 0.1 or less reads as 1)
//   stage 3  z (frame heights, negative is nearer the camera), vz, tilt (rad), tspd (rad/s)
// Every stage pass runs the whole update from the same inputs and keeps its own texel, so the four outputs
// describe one state. A live piece flies under drag, gravity and turbulence, hits the body, the floor and
// the frame sides, tumbles and ages; a dead one may be born on the moving edge of the silhouette.
uniform sampler2D fxTex;      // this frame's effect image (premultiplied)
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;    // body velocity in rg (frame units/s)
uniform sampler2D fieldTex;   // mask field: r mask, g small blur, b large blur
uniform sampler2D motionTex;  // motion history in r, read while useMotion is set
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;
in vec2 uv;
out vec4 fragColor;

// No component is infinite or NaN; read from the exponent bits, which no compiler folds away.
bool finite4( vec4 v )
{
    uvec4 e = floatBitsToUint( v ) & uvec4( 0x7f800000u );
    return all( notEqual( e, uvec4( 0x7f800000u ) ) );
}

// Where the subject has no outline (it is the whole frame: Full Frame, an opaque input), the outline of what
// moves stands in for it: p is on it when the motion history there is strong and falls to nearly nothing
// within 0.02 of the frame height. The normal out of the moving region comes back in `outward`.
bool onMovingOutline( vec2 p, float asp, out vec2 outward )
{
    outward = vec2( 0.0 );
    if( texture( motionTex, p ).r < 0.3 )
        return false;
    float lowest = 1.0;
    vec2 grad = vec2( 0.0 );
    for( int k = 0; k < 8; ++k )
    {
        float angle = 0.785398 * float( k );
        vec2 dir = vec2( cos( angle ), sin( angle ) );
        float m = texture( motionTex, p + dir * vec2( 0.02 / asp, 0.02 ) ).r;
        lowest = min( lowest, m );
        grad += dir * m;
    }
    float lenGrad = length( grad );
    if( lenGrad > 1e-5 )
        outward = -grad / lenGrad;
    return lowest < 0.1;
}

// True where the subject has no outline within 0.15 of the frame around p: the subject is the frame there
// (Full Frame, an opaque input), not the inside of a keyed figure.
bool noOutlineNear( vec2 p )
{
    float lowest = 1.0;
    for( int k = 0; k < 4; ++k )
    {
        vec2 o = vec2( k == 0 ? 0.15 : ( k == 1 ? -0.15 : 0.0 ), k == 2 ? 0.15 : ( k == 3 ? -0.15 : 0.0 ) );
        lowest = min( lowest, texture( fieldTex, clamp( p + o, 0.0, 1.0 ) ).b );
    }
    return lowest > 0.97;
}

// Gradient of the large blur at p, from taps 0.004 either side (frame units, not corrected for aspect).
vec2 blurGradient( vec2 p )
{
    float gx = texture( fieldTex, p + vec2( 0.004, 0.0 ) ).b - texture( fieldTex, p - vec2( 0.004, 0.0 ) ).b;
    float gy = texture( fieldTex, p + vec2( 0.0, 0.004 ) ).b - texture( fieldTex, p - vec2( 0.0, 0.004 ) ).b;
    return vec2( gx, gy );
}

void main()
{
    int i = int( gl_FragCoord.x );
    float fi = float( i );
    vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
    vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
    vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.x;
    float grav = S1.y;
    float ang = S1.z;
    float spin = S1.w;
    float size = S2.x;
    float sd = S2.y;
    float spawned = 0.0;
    float lifeS = S2.w;
    float z = S3.x;
    float vz = S3.y;
    float tilt = S3.z;
    float tspd = S3.w;

    float lifeScale = lifeS > 0.1 ? lifeS : 1.0;
    float asp = max( aspect, 1e-4 );
    float sizeMid = ( mSizeMin + mSizeMax ) / 2.0;

    if( life > 0.0 )
    {
        // Drag and gravity in closed form, so the path does not depend on the frame rate. Bigger pieces are
        // heavier for their area and keep their speed longer.
        float tau = max( mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 ), 1e-4 );
        float k = exp( -dt / tau );
        vec2 g = vec2( 0.0, -grav * tau );
        vec2 vOld = vel;
        vel = g + ( vOld - g ) * k;
        pos = pos + g * dt + ( vOld - g ) * tau * ( 1.0 - k );

        // Turbulence; the position has already moved, so the kick shows from the next frame.
        vec2 kick = vec2( h21( vec2( fi, seed ) ) - 0.5, h21( vec2( seed, fi + 5.0 ) ) - 0.5 );
        vel += kick * mTurb * vec2( 1.0 / asp, 1.0 ) * sqrt( max( dt, 0.0 ) ) * 4.0;

        // The body, in isotropic units: only at the body's depth and not in the piece's first 0.08 s.
        float age = ( 1.0 - life ) * mLife;
        if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
        {
            vec4 F = texture( fieldTex, pos );
            if( F.r > 0.5 )
            {
                vec2 grad = blurGradient( pos );
                vec2 G = vec2( grad.x / asp, grad.y );
                float lenG = length( G );
                if( lenG > 1e-6 )
                {
                    vec2 n = -G / lenG;
                    vec2 V = vec2( vel.x * asp, vel.y );
                    vec2 B = texture( physTex, pos ).rg * 1.6;
                    B.x *= asp;
                    vec2 R = V - B;
                    float vn = dot( R, n );
                    if( vn < 0.0 )
                    {
                        // Moving into the body: bounce the normal component, rub the tangential one; a grazing
                        // hit sets the piece spinning and tumbling.
                        vec2 T = R - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        R = -r * vn * n + T * ( 1.0 - fr );
                        spin += ( T.x * n.y - T.y * n.x ) * 40.0 * fr;
                        tspd += abs( vn ) * 6.0 * fr;
                        V = B + R;
                        vel = vec2( V.x / asp, V.y );
                    }
                    float pen = max( ( F.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
                    pos += vec2( n.x / asp, n.y ) * pen * mCollide;
                }
            }
        }

        // The floor, for pieces that fall hard enough to reach it.
        if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
        {
            float fy = 0.03 + size * 0.5;
            if( pos.y < fy )
            {
                pos.y = fy;
                if( vel.y < 0.0 )
                {
                    vel.y = -vel.y * mRest;
                    // A bounce that would rise less than one frame of gravity drops the piece is none: at a
                    // low frame rate the speed one frame of falling adds would otherwise keep it hopping.
                    if( vel.y < max( 0.06, grav * dt ) )
                        vel.y = 0.0;
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp( -dt * 6.0 * mFric );
                // Lie down flat: a quarter of the way to the nearest multiple of pi (halves round up).
                float lying = floor( tilt / 3.14159 + 0.5 ) * 3.14159;
                tilt += ( lying - tilt ) * 0.25;
            }
        }

        // The frame sides.
        if( mCollide > 0.0 )
        {
            if( pos.x < 0.0 && vel.x < 0.0 )
            {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if( pos.x > 1.0 && vel.x > 0.0 )
            {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        // Depth and rotation.
        vz *= k;
        z = clamp( z + vz * dt, -1.1, 3.0 );
        ang += spin * dt;
        spin *= exp( -dt / 1.5 );
        tilt += tspd * dt;
        tspd *= exp( -dt / 2.0 );

        // Every piece lives its own time. The step has a floor, so even an absurdly long life ends.
        float span = max( mLife * lifeScale, 1e-4 );
        life -= max( dt / span, 1e-6 );

        // Out of the frame, with more room above than below.
        if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 )
            life = 0.0;
    }
    else if( h21( vec2( fi, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
    {
        // A try at birth: the first of 24 random places that is on the moving edge of the silhouette (or, for
        // dripping materials, under a still body) and shows enough of the effect image.
        for( int k = 0; k < 24; ++k )
        {
            float fk = float( k );
            vec2 c = vec2( h21( vec2( fi * 1.37 + fk, seed * 1.1 ) ),
                           h21( vec2( fk * 2.11 + fi, seed * 1.7 + 3.0 ) ) );
            vec2 bv = texture( physTex, c ).rg * 1.6;
            float spd = length( vec2( bv.x * asp, bv.y ) );
            float wide = texture( fieldTex, c ).b;
            float e = 1.0 - abs( wide - 0.5 ) * 2.0;
            float m = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
            vec2 N;
            bool outline = e >= 0.35;
            if( outline )
            {
                vec2 grad = blurGradient( c );
                float lenGrad = length( grad );
                N = lenGrad > 1e-5 ? -grad / lenGrad : vec2( 0.0 );
            }
            else if( wide > 0.97 && useMotion > 0.5 && noOutlineNear( c ) )
                outline = onMovingOutline( c, asp, N );
            if( !outline || texture( fxTex, c ).a < 0.6 )
                continue;
            bool drip = mDrip > 0.0 && N.y < -0.55 && spd < 0.15;
            // Drips come from a still body, where no motion is recorded: only the other pieces need motion.
            if( m < 0.3 && !drip )
                continue;
            if( spd < 0.15 && !drip )
                continue;
            if( drip && h21( vec2( fi + 3.0, seed * 2.3 ) ) > 0.25 )
                continue;

            float hx = h21( vec2( fi, seed + 7.0 ) );
            float hy = h21( vec2( fi + 9.0, seed ) );
            float hz = h21( vec2( seed, fi * 3.0 ) );
            float hw = h21( vec2( seed * 0.7, fi + 11.0 ) );
            float s = smoothstep( 0.15, 1.2, spd );  // gentle to violent

            pos = c;
            z = 0.0;
            ang = 0.0;
            tilt = 0.0;
            life = 1.0;
            spawned = 1.0;
            sd = hx * 97.0;
            vec2 I = bv * mInherit * inertia;
            if( drip )
            {
                vel = vec2( 0.0, -0.05 );
                vz = 0.0;
            }
            else
            {
                vel = I + N * ( mPop * ( 0.6 + 0.8 * hz ) * ( 0.5 + s ) ) * vec2( 1.0 / asp, 1.0 ) * inertia +
                      vec2( hx - 0.5, hy - 0.5 ) * vec2( 0.14 / asp, 0.14 ) * ( 0.5 + s );
                vz = ( hw - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + s ) * inertia;
            }
            grav = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hx : mG * ( 0.8 + 0.4 * hx );
            spin = ( hy - 0.5 ) * 2.0 * mSpin * ( 0.5 + s );
            tspd = ( hz - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + s );

            // Many small bits and a few big chunks; violent breaks lean toward the material's large or small
            // pieces.
            float sizeTarget = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix( sizeMid, sizeTarget, s * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hz ) * exp( ( hw - 0.5 ) * 1.9 );
            size = min( max( size, 0.4 * mSizeMin ), 2.0 * mSizeMax );

            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp( size / max( sizeMid, 1e-4 ), 0.4, 2.5 );
            if( !drip )
                vel = ( vel - I ) / sqrt( massK ) + I * ( 0.7 + 0.6 * fract( hy * 5.3 ) );
            lifeS = 0.6 + 0.8 * fract( hx * 7.31 + hw );
            break;
        }
    }

    vec4 o0 = vec4( pos, vel );
    vec4 o1 = vec4( life, grav, ang, spin );
    vec4 o2 = vec4( size, sd, spawned, lifeS );
    vec4 o3 = vec4( z, vz, tilt, tspd );
    // A value that is not finite would spread through the state and into the drawing: the piece is put back
    // to the empty state of a fresh start, dead.
    if( !( finite4( o0 ) && finite4( o1 ) && finite4( o2 ) && finite4( o3 ) ) )
    {
        o0 = vec4( 0.0 );
        o1 = vec4( 0.0 );
        o2 = vec4( 0.0 );
        o3 = vec4( 0.0 );
    }
    o1.x = max( o1.x, 0.0 );

    if( stage < 0.5 )
        fragColor = o0;
    else if( stage < 1.5 )
        fragColor = o1;
    else if( stage < 2.5 )
        fragColor = o2;
    else
        fragColor = o3;
}
