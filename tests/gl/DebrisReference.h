// A CPU mirror of the debris update of one live piece, in float arithmetic and in the order the simulation
// shader computes it, for comparing with the state the GPU leaves after a frame. The GPU may contract and
// reorder float operations, so comparisons need a tolerance; hash values can differ in their last bits.
#pragma once

#include <array>
#include <functional>

#include "framework/debris/DebrisMaterials.h"

namespace fxtest {

// One piece as the four 96 x 1 state textures hold it (stage 0 to 3, four floats each).
struct DebrisPiece {
    float pos[2] = {0.0f, 0.0f};  // frame units, y up
    float vel[2] = {0.0f, 0.0f};  // frame units per second
    float life = 0.0f;            // 1 at birth, dead at 0
    float grav = 0.0f;            // frame heights per second squared
    float ang = 0.0f;
    float spin = 0.0f;
    float size = 0.0f;  // half-width in frame heights
    float sd = 0.0f;
    float spawned = 0.0f;
    float lifeS = 0.0f;  // 0.1 or less reads as 1
    float z = 0.0f;      // negative is nearer the camera
    float vz = 0.0f;
    float tilt = 0.0f;
    float tspd = 0.0f;
};

using DebrisTexel = std::array<float, 4>;
using DebrisStages = std::array<DebrisTexel, 4>;

// Stage 0 (pos, vel), 1 (life, grav, ang, spin), 2 (size, sd, spawned, lifeS), 3 (z, vz, tilt, tspd).
DebrisStages ToStages(const DebrisPiece& piece);
DebrisPiece FromStages(const DebrisStages& stages);
DebrisPiece FromStages(const DebrisTexel& s0, const DebrisTexel& s1, const DebrisTexel& s2,
                       const DebrisTexel& s3);

// The floats the simulation pass receives from the material row and the parameters.
using DebrisMaterialValues = fx::DebrisSimulationValues;

// What the body collision samples at a frame position (x, y from 0 to 1, y up), as the filtered texture
// would return it. An empty function reads as (0, 0, 0, 0) everywhere: no body.
struct FieldSample {
    std::function<DebrisTexel(float x, float y)> field;    // mask field: r mask, g small blur, b large blur
    std::function<DebrisTexel(float x, float y)> physics;  // body physics: rg body velocity
};

// The hash of the debris shaders, in float.
float H21(float x, float y);

// One frame of a live piece (life > 0): drag and gravity, turbulence, body, floor, sides, depth and
// rotation, ageing and bounds, then what the state textures store: spawned 0, life not below 0, and the
// empty (all-zero, dead) state if any value came out infinite or NaN. A piece that is not alive comes back
// as a dead piece that did not try to be born: unchanged except spawned 0 and life not below 0.
DebrisPiece StepAlivePiece(const DebrisPiece& piece, const DebrisMaterialValues& m, float dt, float aspect,
                           float seed, int index, const FieldSample& at);

}  // namespace fxtest
