// Parameter records as the host's set/get/display calls see them, on a small effect made for the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffgl/ffglqs/Effect.h"

namespace {

// Drives one effect with a ranged parameter at index 0 and an option parameter at index 1 through
// its set, get, display, lookup, shader-text and capability calls. The indices come from the order
// of the AddParam calls in the constructor, and the tests use them as bare numbers. Each test
// makes its own effect, so a value set in one test cannot reach another.
class TwoParamEffect : public ffglqs::Effect {
public:
    TwoParamEffect() : ffglqs::Effect(false) {
        AddParam(ffglqs::ParamRange::Create("Dot_Size", 5.0f, 1.0f, 20.0f));
        AddParam(ffglqs::ParamOption::Create("Mode", {"A", "B", "C"}, 1));
        // The rename follows AddParam because index 0 has to exist first. It changes the display
        // text alone: the uniform is still expected under the name Dot_Size.
        SetParamDisplayName(0, "Dot Size");
    }
};

TEST(Param, RangedStoresRawValue) {
    TwoParamEffect effect;
    EXPECT_EQ(effect.GetFloatParameter(0), 5.0f);
    // 25 lies above the maximum of 20 and is still expected back as 25, so the range informs the
    // host and does not clamp.
    EXPECT_EQ(effect.SetFloatParameter(0, 25.0f), ffgl::kSuccess);
    EXPECT_EQ(effect.GetFloatParameter(0), 25.0f);
    EXPECT_EQ(effect.GetParam(0)->GetMin(), 1.0f);
    EXPECT_EQ(effect.GetParam(0)->GetMax(), 20.0f);
    EXPECT_EQ(effect.GetParam(0)->GetDisplayName(), "Dot Size");
    EXPECT_EQ(effect.GetParam(1)->GetDisplayName(), "Mode");
}

struct OptionCase {
    float sent;
    float stored;
};

class OptionValues : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValues, Stored) {
    TwoParamEffect effect;
    // Success is expected even for values that are replaced. The option starts at 1, so a stored 0
    // proves a reset to the first option and not a skipped write.
    EXPECT_EQ(effect.SetFloatParameter(1, GetParam().sent), ffgl::kSuccess);
    EXPECT_EQ(effect.GetFloatParameter(1), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Param, OptionValues,
                         ::testing::Values(OptionCase{2.0f, 2.0f},    // an option
                                           OptionCase{1.6f, 1.6f},    // fractions are kept for the reader
                                           OptionCase{2.99f, 2.99f},  // integer part still an option
                                           OptionCase{3.0f, 0.0f},    // integer part at the count
                                           OptionCase{100.0f, 0.0f},  // far beyond
                                           OptionCase{-1.0f, 0.0f},   // negative
                                           OptionCase{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           OptionCase{std::numeric_limits<float>::infinity(), 0.0f}));

TEST(Param, OutOfRangeIndexChangesNothing) {
    TwoParamEffect effect;
    // Two parameters occupy indices 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(effect.SetFloatParameter(2, 1.0f), ffgl::kFail);
    EXPECT_EQ(effect.GetFloatParameter(0), 5.0f);
    EXPECT_EQ(effect.GetFloatParameter(1), 1.0f);
    EXPECT_EQ(effect.GetParameterDisplay(2), nullptr);
}

TEST(Param, DisplayIsPrintfFloatCutTo16) {
    TwoParamEffect effect;
    EXPECT_STREQ(effect.GetParameterDisplay(0), "5.000000");
    effect.SetFloatParameter(0, 1234567936.0f);  // exactly representable; "%f" gives 17 characters
    EXPECT_STREQ(effect.GetParameterDisplay(0), "1234567936.00000");
}

TEST(Param, FindByName) {
    TwoParamEffect effect;
    EXPECT_EQ(effect.FindParamIndex("Mode"), 1);
    EXPECT_EQ(effect.FindParam("mode"), nullptr);  // names are exact
    EXPECT_EQ(effect.FindParam("Absent"), nullptr);
}

TEST(Param, FragmentTextDeclaresOneUniformPerParameter) {
    TwoParamEffect effect;
    const std::string text = effect.BuildFragmentText("void main() {}\n");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("#version 410 core\n", 0), 0u);
    EXPECT_NE(text.find("uniform float Dot_Size;\n"), std::string::npos);
    EXPECT_NE(text.find("uniform float Mode;\n"), std::string::npos);
    // GLSL needs a uniform declared before the code that uses it.
    EXPECT_LT(text.find("uniform float Mode;"), text.find("void main()"));
}

TEST(Param, CapabilitiesOfAnEffect) {
    TwoParamEffect effect;
    EXPECT_EQ(effect.GetPluginCaps(ffgl::kCapMinInputFrames), 1u);
    EXPECT_EQ(effect.GetPluginCaps(ffgl::kCapMaxInputFrames), 1u);
    EXPECT_EQ(effect.GetInputStatus(0), 1u);
    EXPECT_EQ(effect.GetInputStatus(1), ffgl::kFail);
}

}  // namespace
