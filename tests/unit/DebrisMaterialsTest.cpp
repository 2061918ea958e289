// The debris material table, the Material option's resolution and the values the simulation receives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/debris/DebrisMaterials.h"
#include "tests/support/TestNames.h"

namespace {

using fx::debrisMaterials;

// Floats are compared exactly, not within a tolerance, so retuning a value in the table means
// changing it here in the same step.
TEST(DebrisMaterials, TableRowsAsPublished) {
    // Columns the look depends on most, row by row.
    struct Row {
        // The rows below fill these fields by position, so the order here is part of the data: the
        // seventh number of Solid, 0.45, lands in mRest.
        float mG, mTau, mLife, mSizeMin, mSizeMax, mSpawn, mRest, mCollide;
        int mShape;
    };
    // Sizing the array by the count ties it to the table: a smaller count stops the build, and a
    // larger one leaves zeroed rows that are then compared with the new materials.
    const Row expected[fx::kDebrisMaterialCount] = {
        {0.03f, 0.3f, 1.8f, 0.012f, 0.034f, 1.0f, 0.25f, 1.0f, 0},  // Fragment
        {4.9f, 2.5f, 2.2f, 0.012f, 0.03f, 1.0f, 0.45f, 1.0f, 1},    // Solid
        {4.9f, 0.09f, 3.0f, 0.016f, 0.032f, 1.0f, 0.1f, 1.0f, 2},   // Leaf Paper
        {4.9f, 1.5f, 1.4f, 0.004f, 0.012f, 2.2f, 0.05f, 1.0f, 3},   // Water
        {4.9f, 0.9f, 1.6f, 0.008f, 0.022f, 1.0f, 0.0f, 1.0f, 3},    // Viscous
        {-0.9f, 0.45f, 2.0f, 0.02f, 0.045f, 1.2f, 0.0f, 1.0f, 4},   // Gas Fire
        {0.0f, 0.35f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 5},   // Light
        {2.2f, 0.7f, 0.9f, 0.004f, 0.01f, 2.0f, 0.5f, 1.0f, 6},     // Sparks
        {4.9f, 0.22f, 1.6f, 0.003f, 0.007f, 3.0f, 0.2f, 1.0f, 7},   // Sand Dust
        {3.0f, 0.6f, 1.2f, 0.008f, 0.02f, 1.2f, 0.3f, 1.0f, 8},     // Digital
    };
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
        const fx::DebrisMaterial& m = debrisMaterials[row];
        const Row& e = expected[row];
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
        // differing columns; the streamed row says which material each belongs to.
        EXPECT_EQ(m.mG, e.mG) << row;
        EXPECT_EQ(m.mTau, e.mTau) << row;
        EXPECT_EQ(m.mLife, e.mLife) << row;
        EXPECT_EQ(m.mSizeMin, e.mSizeMin) << row;
        EXPECT_EQ(m.mSizeMax, e.mSizeMax) << row;
        EXPECT_EQ(m.mSpawn, e.mSpawn) << row;
        EXPECT_EQ(m.mRest, e.mRest) << row;
        EXPECT_EQ(m.mCollide, e.mCollide) << row;
        // The shape is not the row number: Water and Viscous share shape 3, so from row 4 on the
        // shape is one less, as with Gas Fire, row 5 and shape 4.
        EXPECT_EQ(m.mShape, e.mShape) << row;
    }
    // The odd ones out: only Leaf Paper flutters, only Water and Viscous drip, only Digital snaps to a grid.
    EXPECT_EQ(debrisMaterials[2].mFlutA, 0.28f);
    EXPECT_EQ(debrisMaterials[2].mFlutW, 5.0f);
    EXPECT_EQ(debrisMaterials[3].mDrip, 1.0f);
    EXPECT_EQ(debrisMaterials[4].mDrip, 1.0f);
    EXPECT_EQ(debrisMaterials[9].mQuant, 1.0f);
    EXPECT_EQ(debrisMaterials[5].mExpand, 2.2f);
    EXPECT_EQ(debrisMaterials[5].mTurb, 0.25f);
    EXPECT_EQ(debrisMaterials[3].mSizeBy, -1.0f);
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
        // Comparing two truth values tests both directions: a zero in row 2 fails, and so does a
        // nonzero value in another row.
        EXPECT_EQ(debrisMaterials[row].mFlutW != 0.0f, row == 2) << row;
        EXPECT_EQ(debrisMaterials[row].mQuant != 0.0f, row == 9) << row;
        EXPECT_EQ(debrisMaterials[row].mDrip != 0.0f, row == 3 || row == 4) << row;
    }
}

struct OptionCase {
    const char* what;
    float value;
    int autoMaterial;
    int row;  // -1: debris off
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Whole values count None, Auto, then the rows, so a material's row is its value less 2: 9 gives
// 7. The value is rounded before the row is limited: 11.5 becomes 12, which would be row 10 and is
// held at 9. Infinity gives None although 1e9 gives the last row, so a value that is not finite
// must be caught ahead of the limit.
const OptionCase kOptionCases[] = {
    {"None", 0.0f, 7, -1},
    {"just below a half is None", 0.49f, 7, -1},
    {"a half rounds away from zero to Auto", 0.5f, 7, 7},
    {"Auto is the effect's row", 1.0f, 7, 7},
    {"Auto with a negative automatic row is Fragment", 1.0f, -3, 0},
    {"Auto with 12 as automatic row is Digital", 1.0f, 12, 9},
    {"Fragment", 2.0f, 7, 0},
    {"Solid", 3.0f, 7, 1},
    {"Sparks", 9.0f, 7, 7},
    {"Digital", 11.0f, 7, 9},
    {"11 and a half selects Digital", 11.5f, 7, 9},
    {"just below 12 selects Digital", 11.99f, 7, 9},
    {"far above the list is Digital", 1e9f, 7, 9},
    {"negative is None", -2.0f, 7, -1},
    {"NaN is None", kNaN, 7, -1},
    {"infinity is None", kInf, 7, -1},
};

class DebrisOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DebrisOptionTest, SelectsTheRow) {
    EXPECT_EQ(fx::DebrisMaterialRow(GetParam().value, GetParam().autoMaterial), GetParam().row);
}

// GoogleTest needs distinct names within a suite, so two descriptions must differ in more than
// punctuation or spaces, which all turn into '_'.
INSTANTIATE_TEST_SUITE_P(Material, DebrisOptionTest, ::testing::ValuesIn(kOptionCases),
                         fxtest::CaseNameOfWhat());

TEST(DebrisMaterials, UserParametersCombineWithTheRow) {
    fx::DebrisUserSettings user;
    user.amount = 0.6f;
    user.collide = 0.5f;
    user.ground = 0.5f;
    user.inertia = 2.0f;
    const fx::DebrisSimulationValues solid = fx::DebrisSimulationValuesFor(debrisMaterials[1], user);
    EXPECT_EQ(solid.mCollide, 0.5f) << "the row's factor times Collide";
    EXPECT_EQ(solid.mFloor, 0.5f) << "Ground as given: the floor needs more than 0.5";
    EXPECT_EQ(solid.amount, 0.6f);
    EXPECT_EQ(solid.inertia, 2.0f);
    EXPECT_EQ(solid.mRest, 0.45f) << "restitution straight from the row";
    EXPECT_EQ(solid.mG, 4.9f);

    // With Collide at its full 1.0 the zero can come from nowhere but the row: 0.0 x 1.0.
    user.collide = 1.0f;
    EXPECT_EQ(fx::DebrisSimulationValuesFor(debrisMaterials[6], user).mCollide, 0.0f)
        << "Light never collides";
}

// The uncapped cases fit a product with 0.6: 0.35 x 1.0 x 0.6 = 0.21 and 0.6 x 2.0 x 0.6 = 0.72.
// For 1.0 and 3.0 that would be 1.8, so the cap of 0.95 holds. The products are rounded in float,
// hence the comparison within a few units in the last place.
TEST(DebrisMaterials, TryChance) {
    EXPECT_FLOAT_EQ(fx::DebrisTryChance(0.35f, 1.0f), 0.21f);
    EXPECT_FLOAT_EQ(fx::DebrisTryChance(1.0f, 3.0f), 0.95f) << "capped";
    EXPECT_FLOAT_EQ(fx::DebrisTryChance(0.6f, 2.0f), 0.72f);
}

}  // namespace
