// The 22 parameters as a host reads them through plugMain, without a GL context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/spotwhirl/KALO_Spotwhirl.h"
#include "ffgl/FFGLTypes.h"
#include "plugin/PluginRegistration.h"

using namespace ffgl;

// Compares what a host can query about each parameter with a table written out by hand, one test
// case per row. A row's position is the parameter index, so the order of the rows is checked along
// with their contents. The queries go through plugMain with a null instance, after a call to
// plugin::Registration(), while display names and feature flags are read from an effect object
// made directly.
extern "C" FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instance);

namespace {

struct Row {
    const char* name;
    const char* displayName;
    // For option rows these are option indices: Material has 12 labels, so its range runs from 0
    // to 11 and its default 0 selects "None".
    float minimum, maximum, defaultValue;
    std::vector<const char*> options;  // empty for ranged parameters
};

const std::vector<Row>& ExpectedTable() {
    // Built on the first call and kept for the whole run, so references to rows held by the tests
    // stay valid.
    static const std::vector<Row> rows = {
        {"Dot", "Dot", 2, 16, 5, {}},
        {"Gap", "Gap", 0, 1, 0.5f, {}},
        {"Hue", "Hue", 0, 1, 0.03f, {}},
        {"Jitter", "Jitter", 0, 1, 0.4f, {}},
        {"Glow", "Glow", 0, 1, 0.4f, {}},
        {"Volume_3D", "Volume 3D", 0, 1, 0, {}},
        {"Mix", "Mix", 0, 1, 1, {}},
        {"Motion_Mode", "Motion Mode", 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", "Motion", 0, 1, 1, {}},
        {"Motion_Sens", "Motion Sens", 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", 0, 1, 0, {}},
        {"Debris", "Debris", 0, 1, 0.35f, {}},
        {"Collide", "Collide", 0, 1, 1, {}},
        {"Ground", "Ground", 0, 1, 1, {}},
        {"Material",
         "Material",
         0,
         11,
         0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
          "Sparks", "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", 0, 2, 1, {}},
        {"Scope", "Scope", 0, 1, 1, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", 0, 1, 0, {"Alpha (Mattekin)", "Luma Key"}},
        {"Luma_Key", "Luma Key", 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", 0, 3, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return rows;
}

class ParameterTable : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { (void)plugin::Registration(); }
};

TEST(ParameterCount, HostSeesTwentyTwo) {
    (void)plugin::Registration();
    EXPECT_EQ(plugMain(kGetNumParameters, MixedUInt(0), nullptr).UIntValue, 22u);
    // Ties the table to the host's count. The case range at the end of the suite is a literal 22
    // as well, so a new parameter needs all three changed.
    EXPECT_EQ(ExpectedTable().size(), 22u);
}

TEST_P(ParameterTable, AsTheHostReadsIt) {
    const uint32_t index = static_cast<uint32_t>(GetParam());
    const Row& row = ExpectedTable()[index];
    const FFMixed name = plugMain(kGetParameterName, MixedUInt(index), nullptr);
    // A fatal check, because the next line reads the answer as a text pointer.
    ASSERT_FALSE(IsFailPointer(name));
    EXPECT_STREQ(static_cast<const char*>(name.PointerValue), row.name);

    const uint32_t type = plugMain(kGetParameterType, MixedUInt(index), nullptr).UIntValue;
    // An empty label list is what marks a row as ranged, so it also decides the expected type.
    EXPECT_EQ(type, row.options.empty() ? uint32_t{kParamStandard} : uint32_t{kParamOption});
    EXPECT_FLOAT_EQ(FloatOf(plugMain(kGetParameterDefault, MixedUInt(index), nullptr)), row.defaultValue);

    // The index goes in and the range comes back in the same record. No row has -1 as a limit, so
    // a record left unfilled cannot pass.
    GetRangeStruct range{index, {-1, -1}};
    EXPECT_EQ(plugMain(kGetRange, MixedPointer(&range), nullptr).UIntValue, kSuccess);
    EXPECT_FLOAT_EQ(range.range.min, row.minimum);
    EXPECT_FLOAT_EQ(range.range.max, row.maximum);

    EXPECT_EQ(plugMain(kGetNumParameterElements, MixedUInt(index), nullptr).UIntValue, row.options.size());
    for (uint32_t e = 0; e < row.options.size(); ++e) {
        GetParameterElementNameStruct element{index, e};
        const FFMixed label = plugMain(kGetParameterElementName, MixedPointer(&element), nullptr);
        ASSERT_FALSE(IsFailPointer(label));
        EXPECT_STREQ(static_cast<const char*>(label.PointerValue), row.options[e]);
        EXPECT_EQ(FloatOf(plugMain(kGetParameterElementValue, MixedPointer(&element), nullptr)),
                  static_cast<float>(e));
    }
    // The first element past the end. For a ranged parameter that is element 0, which shows that
    // it has no labels at all.
    GetParameterElementNameStruct beyond{index, static_cast<uint32_t>(row.options.size())};
    EXPECT_EQ(plugMain(kGetParameterElementName, MixedPointer(&beyond), nullptr).UIntValue, kFail);
    EXPECT_EQ(plugMain(kGetParameterVisibility, MixedUInt(index), nullptr).UIntValue, 1u);

    // Display names are in place from construction on, before a host asks.
    KALO_Spotwhirl effect;
    EXPECT_EQ(effect.GetParam(index)->GetDisplayName(), row.displayName);
}

INSTANTIATE_TEST_SUITE_P(Spotwhirl, ParameterTable, ::testing::Range<size_t>(0, 22),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in case
                             // names, so the internal name is used: "Volume_3D" qualifies, "Volume
                             // 3D" does not.
                             return std::string(ExpectedTable()[info.param].name);
                         });

TEST(ParameterTableFlags, SpotwhirlFeatures) {
    KALO_Spotwhirl effect;
    EXPECT_TRUE(effect.MotionEnabled());
    EXPECT_TRUE(effect.MotionRevealEnabled());
    EXPECT_TRUE(effect.GenericInertia());
    EXPECT_FALSE(effect.BrandEnabled());
    EXPECT_EQ(effect.AutoDebrisMaterial(), 7);
}

}  // namespace
