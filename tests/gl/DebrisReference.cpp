/*
 * Computes one frame of one live piece on the CPU as the expected value for the GPU state.
 * StepAlivePiece works on a copy, runs the numbered steps in a fixed order in which later steps
 * use the velocity and position left by earlier ones, and returns through Stored, which applies
 * the rules of the state textures. ToStages and FromStages convert between named fields and the
 * four texels.
 */
#include "tests/gl/DebrisReference.h"

#include <algorithm>
#include <cmath>

namespace fxtest {

namespace {

float Fract(float x) {
    return x - std::floor(x);
}

float Clamp(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}

DebrisTexel Sample(const std::function<DebrisTexel(float, float)>& texture, float x, float y) {
    return texture ? texture(x, y) : DebrisTexel{0.0f, 0.0f, 0.0f, 0.0f};
}

bool AllFinite(const DebrisStages& stages) {
    for (const DebrisTexel& texel : stages)
        for (float v : texel)
            if (!std::isfinite(v)) return false;
    return true;
}

// What the state textures store for a piece after the update.
DebrisPiece Stored(DebrisPiece piece) {
    piece.spawned = 0.0f;
    // One infinite or NaN value empties the whole piece. This has to come before the clamp below,
    // because std::max(NaN, 0.0f) returns the NaN.
    if (!AllFinite(ToStages(piece))) piece = DebrisPiece{};
    piece.life = std::max(piece.life, 0.0f);
    return piece;
}

}  // namespace

DebrisStages ToStages(const DebrisPiece& p) {
    return {DebrisTexel{p.pos[0], p.pos[1], p.vel[0], p.vel[1]}, DebrisTexel{p.life, p.grav, p.ang, p.spin},
            DebrisTexel{p.size, p.sd, p.spawned, p.lifeS}, DebrisTexel{p.z, p.vz, p.tilt, p.tspd}};
}

DebrisPiece FromStages(const DebrisStages& stages) {
    return FromStages(stages[0], stages[1], stages[2], stages[3]);
}

DebrisPiece FromStages(const DebrisTexel& s0, const DebrisTexel& s1, const DebrisTexel& s2,
                       const DebrisTexel& s3) {
    DebrisPiece p;
    p.pos[0] = s0[0];
    p.pos[1] = s0[1];
    p.vel[0] = s0[2];
    p.vel[1] = s0[3];
    p.life = s1[0];
    p.grav = s1[1];
    p.ang = s1[2];
    p.spin = s1[3];
    p.size = s2[0];
    p.sd = s2[1];
    p.spawned = s2[2];
    p.lifeS = s2[3];
    p.z = s3[0];
    p.vz = s3[1];
    p.tilt = s3[2];
    p.tspd = s3[3];
    return p;
}

// The two factors differ, so swapping x and y gives another value. The result lies in 0 to 1, with
// 1 excluded; (0, 0) gives 0.
float H21(float x, float y) {
    float px = Fract(x * 123.34f);
    float py = Fract(y * 456.21f);
    float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

DebrisPiece StepAlivePiece(const DebrisPiece& piece, const DebrisMaterialValues& m, float dt, float aspect,
                           float seed, int index, const FieldSample& at) {
    DebrisPiece p = piece;
    // Written as a negation so that a NaN life also takes this exit and is emptied by Stored.
    if (!(p.life > 0.0f)) return Stored(p);

    const float fi = static_cast<float>(index);
    const float lifeScale = p.lifeS > 0.1f ? p.lifeS : 1.0f;
    const float asp = std::max(aspect, 1e-4f);
    const float sizeMid = (m.mSizeMin + m.mSizeMax) / 2.0f;

    // 1. Drag and gravity in closed form.
    const float tau = std::max(m.mTau * Clamp(p.size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f), 1e-4f);
    const float k = std::exp(-dt / tau);
    // The speed at which drag balances gravity. Velocity closes the gap to it by the factor k, so
    // a step of dt = tau removes about 63 % of the gap.
    const float gy = -p.grav * tau;
    for (int c = 0; c < 2; ++c) {
        const float g = c == 0 ? 0.0f : gy;
        const float vOld = p.vel[c];
        p.vel[c] = g + (vOld - g) * k;
        // Integrates the decaying velocity over the step, which needs vOld because p.vel already
        // holds the new value.
        p.pos[c] = p.pos[c] + g * dt + (vOld - g) * tau * (1.0f - k);
    }

    // 2. Turbulence.
    const float kick[2] = {H21(fi, seed) - 0.5f, H21(seed, fi + 5.0f) - 0.5f};
    // Random kicks add up by their squares, so the root of dt keeps the spread about equal at
    // different frame rates: four quarter steps match one whole step.
    const float root = std::sqrt(std::max(dt, 0.0f));
    p.vel[0] += kick[0] * m.mTurb * (1.0f / asp) * root * 4.0f;
    p.vel[1] += kick[1] * m.mTurb * 1.0f * root * 4.0f;

    // 3. The body.
    const float age = (1.0f - p.life) * m.mLife;
    if (m.mCollide > 0.0f && age > 0.08f && std::fabs(p.z) < 0.28f) {
        const float x = p.pos[0];
        const float y = p.pos[1];
        const DebrisTexel f = Sample(at.field, x, y);
        if (f[0] > 0.5f) {
            // Central differences of the large blur, which rises towards the inside of the body;
            // the negated, normalised gradient n therefore points outwards. Dividing by asp brings
            // x to frame heights.
            const float gx = Sample(at.field, x + 0.004f, y)[2] - Sample(at.field, x - 0.004f, y)[2];
            const float gyy = Sample(at.field, x, y + 0.004f)[2] - Sample(at.field, x, y - 0.004f)[2];
            const float G[2] = {gx / asp, gyy};
            const float lenG = std::sqrt(G[0] * G[0] + G[1] * G[1]);
            if (lenG > 1e-6f) {
                const float n[2] = {-G[0] / lenG, -G[1] / lenG};
                float V[2] = {p.vel[0] * asp, p.vel[1]};
                const DebrisTexel phys = Sample(at.physics, x, y);
                const float B[2] = {phys[0] * 1.6f * asp, phys[1] * 1.6f};
                float R[2] = {V[0] - B[0], V[1] - B[1]};
                const float vn = R[0] * n[0] + R[1] * n[1];
                // Only a piece moving into the surface, measured relative to the body's own
                // velocity, bounces. With vn = -1 and r = 0.4 it leaves at 0.4 along n.
                if (vn < 0.0f) {
                    const float T[2] = {R[0] - vn * n[0], R[1] - vn * n[1]};
                    const float r = m.mRest * m.mCollide;
                    const float fr = m.mFric * m.mCollide;
                    for (int c = 0; c < 2; ++c) R[c] = -r * vn * n[c] + T[c] * (1.0f - fr);
                    p.spin += (T[0] * n[1] - T[1] * n[0]) * 40.0f * fr;
                    p.tspd += std::fabs(vn) * 6.0f * fr;
                    V[0] = B[0] + R[0];
                    V[1] = B[1] + R[1];
                    p.vel[0] = V[0] / asp;
                    p.vel[1] = V[1];
                }
                // Pushes the piece out even when it did not bounce: a small blur of 0.9 gives 0.4
                // * 0.03 + 0.004 = 0.016 frame heights.
                const float pen = std::max((f[1] - 0.5f) * 0.03f, 0.0f) + 0.004f;
                p.pos[0] += n[0] / asp * pen * m.mCollide;
                p.pos[1] += n[1] * pen * m.mCollide;
            }
        }
    }

    // 4. The floor.
    if (m.mFloor > 0.5f && m.mCollide > 0.0f && p.grav > 0.05f) {
        const float fy = 0.03f + p.size * 0.5f;
        if (p.pos[1] < fy) {
            p.pos[1] = fy;
            if (p.vel[1] < 0.0f) {
                p.vel[1] = -p.vel[1] * m.mRest;
                // Rebounds too weak to outlast a frame of gravity end here, so a resting piece
                // does not keep hopping.
                if (p.vel[1] < std::max(0.06f, p.grav * dt)) p.vel[1] = 0.0f;
                p.vel[0] *= 1.0f - m.mFric * 0.7f;
                p.spin *= 0.4f;
                p.tspd *= 0.3f;
            }
            p.vel[0] *= std::exp(-dt * 6.0f * m.mFric);
            // The nearest multiple of half a turn. A tilt of 2.0 aims at 3.14159 and moves a
            // quarter of the way, to about 2.285.
            const float lying = std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f;
            p.tilt += (lying - p.tilt) * 0.25f;
        }
    }

    // 5. The frame sides.
    if (m.mCollide > 0.0f) {
        // The velocity test keeps a piece that is already on its way back in from being turned
        // round again.
        if (p.pos[0] < 0.0f && p.vel[0] < 0.0f) {
            p.pos[0] = 0.0f;
            p.vel[0] = -p.vel[0] * m.mRest;
        }
        if (p.pos[0] > 1.0f && p.vel[0] > 0.0f) {
            p.pos[0] = 1.0f;
            p.vel[0] = -p.vel[0] * m.mRest;
        }
    }

    // 6. Depth and rotation.
    p.vz *= k;
    p.z = Clamp(p.z + p.vz * dt, -1.1f, 3.0f);
    p.ang += p.spin * dt;
    p.spin *= std::exp(-dt / 1.5f);
    p.tilt += p.tspd * dt;
    p.tspd *= std::exp(-dt / 2.0f);

    // 7. Ageing, with a floor on the step.
    const float span = std::max(m.mLife * lifeScale, 1e-4f);
    // Even with dt = 0 a piece loses 1e-6 of life, so it cannot live for ever. Life may pass below
    // 0 here; Stored clamps it.
    p.life -= std::max(dt / span, 1e-6f);

    // 8. Bounds.
    if (p.pos[0] < -0.2f || p.pos[0] > 1.2f || p.pos[1] < -0.2f || p.pos[1] > 1.35f) p.life = 0.0f;

    return Stored(p);
}

}  // namespace fxtest
