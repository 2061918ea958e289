#version 410 core
// Body velocity on the field grid, and the displacement for every texel. The velocity follows the measured
// flow where the window had structure to track, spreads from the neighbours (velocities from inside the
// subject count more, so limbs move as a whole) and, where nothing is measured, relaxes towards the
// subject's own velocity inside the subject and towards rest outside it.
//
// The displacement: a keyed subject that covers part of the frame takes the subject's spring, one piece.
// Where the subject covers the frame (Full Frame, an opaque input) its centre never moves, so each texel
// runs a spring of its own instead, driven by the change of its own velocity low-passed as the subject's is.
// That state travels with what moves (each texel reads last frame's state where its content came from), so a
// figure that crosses the frame carries its lag and overshoot along, and what stands still stays at rest.
uniform sampler2D neighbourhoodTex;  // the newest field's soft mask (r), last frame's body velocity (gb)
uniform sampler2D flowTex;     // this frame's flow: velocity, confidence, mask (a coarser grid, filtered)
uniform sampler2D subjectTex;  // this frame's subject state: (D, spring velocity), (subject velocity), ...
uniform sampler2D springTex;   // last frame's texel springs: displacement, spring velocity
uniform sampler2D trackTex;    // last frame's texel velocity low-pass: first stage, second stage
uniform sampler2D thingFlowTex;  // the flow a quarter of the field's width across: velocity in rg
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
layout( location = 1 ) out vec4 springOut;
layout( location = 2 ) out vec4 trackOut;

void main()
{
    vec2 e = fieldTexel;
    vec4 centre = texelFetch( neighbourhoodTex, ivec2( gl_FragCoord.xy ), 0 );
    vec4 flow = texture( flowTex, uv );
    vec2 D = texelFetch( subjectTex, ivec2( 0, 0 ), 0 ).xy;
    vec2 subjectVel = texelFetch( subjectTex, ivec2( 1, 0 ), 0 ).xy;
    // 0 for one keyed figure, 1 where the subject is the whole frame or parts that go their own ways.
    float wholeFrame = texelFetch( subjectTex, ivec2( 2, 0 ), 0 ).w;

    vec2 nbr = vec2( 0.0 );
    float nbrWeight = 0.0;
    for( int k = 0; k < 8; ++k )
    {
        float angle = 6.28318530718 * float( k ) / 8.0;
        vec4 s = texture( neighbourhoodTex, uv + vec2( cos( angle ), sin( angle ) ) * e * 2.5 );
        float weight = 0.3 + s.r;
        nbr += s.gb * weight;
        nbrWeight += weight;
    }
    nbr /= nbrWeight;

    float inside = smoothstep( 0.3, 0.7, centre.r );
    vec2 rest = subjectVel * inside * ( 1.0 - wholeFrame );
    float keep = exp( -dt * mix( 4.0, 6.0, inside ) );
    vec2 prior = rest + ( mix( nbr, centre.gb, 0.35 ) - rest ) * keep;
    vec2 vel = mix( prior, flow.rg, 0.6 * flow.b ) * warm;

    // The texel's own spring rides the velocity of the thing it is in: the flow measured over windows about
    // as wide as a figure, which is smooth inside it and still outside it, so the displacement is smooth
    // inside a moving thing and its dots keep their shape. The spring is read where the texel's content was
    // a frame ago, and evened out a little with its neighbours there.
    vec2 thing = texture( thingFlowTex, uv ).rg;
    thing *= smoothstep( 0.015, 0.035, length( thing ) ) * warm;
    vec2 from = uv - thing * dt;
    vec4 spring = 0.4 * texture( springTex, from );
    for( int k = 0; k < 4; ++k )
    {
        vec2 o = vec2( k == 0 ? 2.5 : ( k == 1 ? -2.5 : 0.0 ), k == 2 ? 2.5 : ( k == 3 ? -2.5 : 0.0 ) ) * e;
        spring += 0.15 * texture( springTex, from + o );
    }
    vec4 track = texture( trackTex, from );
    float follow = 1.0 - exp( -dt / 0.15 );
    vec2 firstStage = mix( track.xy, thing, follow );
    vec2 slow = mix( track.zw, firstStage, follow );
    vec2 acc = clamp( ( slow - track.zw ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    const float k = 101.0;
    float c = 2.0 * 0.35 * sqrt( k );
    vec2 sv = spring.zw + ( -k * spring.xy - c * spring.zw - 1.5 * inertia * acc ) * dt;
    vec2 local = clamp( spring.xy + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );
    // Where nothing moves any more (what a passing figure uncovered, or a figure well after it stopped) the
    // spring rings down within a few tenths of a second instead of swinging on in place.
    float settle = exp( -dt * 4.0 * ( 1.0 - smoothstep( 0.01, 0.05, length( slow ) ) ) );
    local *= settle;
    sv *= settle;

    fragColor = vec4( vel, mix( D, local, wholeFrame ) * warm );
    springOut = vec4( local, sv ) * warm;
    trackOut = vec4( firstStage, slow ) * warm;
}
