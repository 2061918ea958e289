#version 410 core
// Body velocity on the field grid, and the subject's displacement for every texel. The velocity follows the
// measured flow where the window had structure to track, spreads from the neighbours (velocities from inside
// the subject count more, so limbs move as a whole) and, where nothing is measured, relaxes towards the
// subject's own velocity inside the subject and towards rest outside it.
uniform sampler2D neighbourhoodTex;  // the newest field's soft mask (r), last frame's body velocity (gb)
uniform sampler2D flowTex;     // this frame's flow: velocity, confidence, mask (a coarser grid, filtered)
uniform sampler2D subjectTex;  // this frame's subject state: (D, spring velocity), (subject velocity), ...
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 e = fieldTexel;
    vec4 centre = texelFetch( neighbourhoodTex, ivec2( gl_FragCoord.xy ), 0 );
    vec4 flow = texture( flowTex, uv );
    vec2 D = texelFetch( subjectTex, ivec2( 0, 0 ), 0 ).xy;
    vec2 subjectVel = texelFetch( subjectTex, ivec2( 1, 0 ), 0 ).xy;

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
    vec2 rest = subjectVel * inside;
    float keep = exp( -dt * mix( 4.0, 6.0, inside ) );
    vec2 prior = rest + ( mix( nbr, centre.gb, 0.35 ) - rest ) * keep;
    vec2 vel = mix( prior, flow.rg, 0.6 * flow.b ) * warm;
    fragColor = vec4( vel, D * warm );
}
