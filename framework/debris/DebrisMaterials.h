// The debris materials: how pieces move and look, as one row of a fixed table of ten presets, and how the
// Material option picks the row every frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

// One material. Every field feeds the shader uniform of the same name; 23 four-byte fields in this order.
struct DebrisMaterial {
    float mG;         // gravity (frame heights/s^2); [0, 0.5) floats each piece at 0.02 + 0.12 h
    float mTau;       // drag time constant (s) of a middle-sized piece
    float mInherit;   // share of the body's velocity a new piece takes over
    float mPop;       // outward kick at birth (and the depth kick's size)
    float mSpin;      // spin rate scale (rad/s)
    float mFlutA;     // flutter amplitude of a falling leaf
    float mFlutW;     // flutter angular frequency (rad/s); 0 switches flutter off
    float mStretch;   // stretch along the travel per unit of speed
    float mExpand;    // growth over life
    float mTwinkle;   // flicker depth of glints and sparks
    float mAdditive;  // glowing share of a cloud puff
    float mLife;      // base lifetime (s)
    float mSizeMin;   // half-width (frame heights) of the small pieces
    float mSizeMax;   // of the large pieces
    float mSpawn;     // spawn-rate factor
    float mDrip;      // above 0: pieces drip from the underside of a still body
    float mQuant;     // above 0.5: drawn snapped to a grid of their own size
    float mTurb;      // random kicks while flying
    int32_t
        mShape;  // 0 fragment, 1 polygon, 2 leaf, 3 droplet, 4 cloud puff, 5 glint, 6 spark, 7 grain, 8 pixel
    float mSizeBy;   // violent breaks toward mSizeMax (above 0) or mSizeMin (below 0)
    float mRest;     // restitution against the body, the floor and the frame sides
    float mFric;     // friction against the body and the floor
    float mCollide;  // collision factor; 0 never collides
};

static_assert(sizeof(DebrisMaterial) == size_t{23} * 4, "23 four-byte fields");

constexpr int kDebrisMaterialCount = 10;

// Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust, Digital.
extern const DebrisMaterial debrisMaterials[kDebrisMaterialCount];

// The Material option's entries: "None", "Auto", then the rows in table order.
constexpr int kMaterialNone = 0;
constexpr int kMaterialAuto = 1;

// The table row the Material option's value selects (rounded, halves away from zero; "Auto" takes the
// effect's own row; clamped to the table), or -1 for "None" (debris off). A value that is not a number, or
// rounds below 1, is "None".
int DebrisMaterialRow(float materialValue, int autoMaterial);

// What the simulation receives besides the row's own values.
struct DebrisUserSettings {
    float amount = 0.0f;   // Debris
    float collide = 1.0f;  // Collide
    float ground = 1.0f;   // Ground
    float inertia = 1.0f;  // Inertia
};

// The simulation's uniforms: the row's motion values, with the collision factor scaled by Collide and the
// floor switch, amount and inertia from the parameters.
struct DebrisSimulationValues {
    float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest,
        mFric;
    float mCollide;  // row's mCollide x Collide
    float mFloor;    // Ground
    float amount;
    float inertia;
};

DebrisSimulationValues DebrisSimulationValuesFor(const DebrisMaterial& row, const DebrisUserSettings& user);

// The chance that a dead piece tries to be born in a frame.
float DebrisTryChance(float amount, float spawn);

}  // namespace fx
