#version 410 core
// Lucas-Kanade on one level of the flow pyramid, with Tikhonov regularisation against the aperture problem,
// refining the flow of the next coarser level: last frame's signal is read where the coarser flow says each
// point came from, so the 5 x 5 window only has to find what is left, a texel or so. Coarse to fine, motions
// of many field texels a frame stay within reach.
//
// Coarser levels write (velocity in uv/s, trace of the structure tensor, mask). The finest level writes the
// body flow (velocity clamped and noise-gated, confidence, mask) and the subject's mass at the texel
// (mask, mask x uv, mask x its squared offset from the centre), which the framework sums over the whole grid
// for the subject's centre of mass, its share of the frame and its spread, and how its parts move (partsOut).
uniform sampler2D currentTex;   // this frame's level: signal, gradient x, gradient y, mask
uniform sampler2D previousTex;  // last frame's level
uniform sampler2D coarseTex;    // the coarser level's flow
uniform sampler2D subjectTex;   // finest level: the subject's state of the last frame (centre in texel 2)
uniform float hasCoarse;
uniform vec2 levelTexel;
uniform float dt;
uniform float warm;
uniform float finest;
in vec2 uv;
layout(location = 0) out vec4 flowOut;
layout(location = 1) out vec4 massOut;
layout(location = 2) out vec4 partsOut;

void main() {
    vec2 v0 = hasCoarse > 0.5 ? texture(coarseTex, uv).rg : vec2(0.0);
    vec2 d0 = v0 * dt;  // uv over this frame

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * levelTexel * 1.5;
            vec4 c = texture(currentTex, q);
            vec4 p = texture(previousTex, q - d0);
            // The mean of both frames' gradients halves the error of the first-order step.
            vec2 g = 0.5 * (c.yz + p.yz);
            float t = c.x - p.x;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 delta = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    // One level corrects its coarser estimate by at most two of its texels: beyond that the linear step is
    // a guess.
    delta = clamp(delta, -2.0 * levelTexel, 2.0 * levelTexel);
    vec2 v = clamp(v0 + delta / dt, vec2(-8.0), vec2(8.0));
    float mask = texture(currentTex, uv).a;

    if (finest < 0.5) {
        flowOut = vec4(v, tr, mask);
        massOut = vec4(0.0);
        partsOut = vec4(0.0);
        return;
    }
    v = clamp(v, vec2(-4.0), vec2(4.0));
    // Below about 0.015 uv/s is keying or sensor noise and counts as none.
    vec2 vn = v * smoothstep(0.015, 0.035, length(v));
    // Confidence only where the window has structure to track.
    float confidence = smoothstep(20.0, 200.0, tr) * warm;
    flowOut = vec4(vn, confidence, mask);
    // How the part of the subject here moves (over windows about a figure wide: the next level's flow), and
    // where it is from the subject's centre. Summed, these tell one subject that moves as a whole (its parts'
    // motion does not depend on where they are) from parts that go their own ways: apart, together, or past
    // each other (their motion follows their offset from the centre: spread or turn).
    vec2 part = v0 * smoothstep(0.015, 0.035, length(v0)) * warm;
    vec2 x = uv - texelFetch(subjectTex, ivec2(2, 0), 0).xy;
    massOut = vec4(mask, mask * uv, mask * dot(x, x));
    partsOut = mask * vec4(dot(x, part), x.x * part.y - x.y * part.x, length(part), 0.0);
}
