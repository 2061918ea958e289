// The sizes of the memory-pass targets, the echo interval and the echo count an effect may ask for.
#include <gtest/gtest.h>

#include <limits>

#include "framework/FXBase.h"
#include "framework/memory/EchoHistory.h"
#include "framework/memory/MemorySizes.h"
#include "tests/support/TestNames.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The budget is an area in pixels, not a side: 2073600 is 1920 x 1080.
struct CapCase {
    const char* what;
    int width, height;
    double budget;
    int expectedWidth, expectedHeight;
};
class AreaCapTable : public ::testing::TestWithParam<CapCase> {};
// A size above the budget is scaled on both sides by the square root of budget over area, which
// keeps the proportions, and then truncated. For 1920 x 1080 at 1036800 the root of 0.5 is about
// 0.7071, giving 1357.6 and 763.7, so 1357 x 763. A size at or below the budget comes back
// unchanged.
TEST_P(AreaCapTable, Size) {
    const CapCase& c = GetParam();
    const fx::TargetSize size = fx::AreaCap(c.width, c.height, c.budget);
    EXPECT_EQ(size.width, c.expectedWidth) << c.what;
    EXPECT_EQ(size.height, c.expectedHeight) << c.what;
}
// In the strip case the factor is about 0.07155: the long side becomes 7155, while the short one
// would be 0.57 and is raised to 8.
INSTANTIATE_TEST_SUITE_P(
    MemorySizes, AreaCapTable,
    ::testing::Values(CapCase{"within the budget", 960, 540, 2073600.0, 960, 540},
                      CapCase{"exactly the budget", 1920, 1080, 2073600.0, 1920, 1080},
                      // Three quarters of each side, exactly: the factor is taken in double precision.
                      CapCase{"2560x1440 to 1080p", 2560, 1440, 2073600.0, 1920, 1080},
                      CapCase{"4K to 1080p", 3840, 2160, 2073600.0, 1920, 1080},
                      CapCase{"half the area truncates", 1920, 1080, 1036800.0, 1357, 763},
                      // The short side stays at 8 even where that leaves the area above the budget.
                      CapCase{"sides stay at least 8", 100000, 8, 4096.0, 7155, 8}),
    fxtest::CaseNameOfWhat());

struct ViewportCase {
    const char* what;
    int width, height;
    float scale;
    int expectedWidth, expectedHeight;
};
class ViewportMemorySizeTable : public ::testing::TestWithParam<ViewportCase> {};
// The scale is applied and rounded first, and the area cap follows: 5120 x 2880 at 0.5 is 2560 x
// 1440, still above 1920 x 1080 in area, so it shrinks by 0.75. Rounding here differs from the
// truncation in the cap: 641 at 0.5 is 320.5 and becomes 321.
TEST_P(ViewportMemorySizeTable, Size) {
    const ViewportCase& c = GetParam();
    const fx::TargetSize size = fx::ViewportMemorySize(c.width, c.height, c.scale);
    EXPECT_EQ(size.width, c.expectedWidth) << c.what;
    EXPECT_EQ(size.height, c.expectedHeight) << c.what;
}
// An infinite scale ends at the smallest size, not at the cap, just as NaN and negative scales do.
// In the strip case the texture limit cuts the long side alone, so the proportions are not kept
// there.
INSTANTIATE_TEST_SUITE_P(
    MemorySizes, ViewportMemorySizeTable,
    ::testing::Values(
        ViewportCase{"echo 1080p at half", 1920, 1080, 0.5f, 960, 540},
        ViewportCase{"echo 5K at half is capped", 5120, 2880, 0.5f, 1920, 1080},
        ViewportCase{"state 4K at full is capped", 3840, 2160, 1.0f, 1920, 1080},
        ViewportCase{"state 1080p at full", 1920, 1080, 1.0f, 1920, 1080},
        ViewportCase{"halves round away from zero", 641, 361, 0.5f, 321, 181},
        ViewportCase{"at least 8", 10, 10, 0.5f, 8, 8}, ViewportCase{"zero viewport", 0, 0, 1.0f, 8, 8},
        ViewportCase{"scale not a number", 1920, 1080, kNaN, 8, 8},
        ViewportCase{"endless scale", 1920, 1080, std::numeric_limits<float>::infinity(), 8, 8},
        ViewportCase{"negative scale", 1920, 1080, -1.0f, 8, 8},
        // 131072 x 128 capped to 46082 x 45; the context's largest texture bounds the long side.
        ViewportCase{"a strip within the textures", 16384, 16, 8.0f, 16384, 45}),
    fxtest::CaseNameOfWhat());

// The unclamped height is passed separately because the render height may have been raised to its
// minimum, as in the tiny case with 4 against 16.
struct PreCase {
    const char* what;
    int renderWidth, renderHeight, unclampedHeight;
    // Filled in the order scale, pixel budget, fixed width, fixed height. Zeros in the last two
    // mean that the size is computed; empty braces take the defaults.
    fx::PreSettings settings;
    int expectedWidth, expectedHeight;
};
class PreSizeTable : public ::testing::TestWithParam<PreCase> {};
TEST_P(PreSizeTable, Size) {
    const PreCase& c = GetParam();
    const fx::TargetSize size =
        fx::PreSize(fx::RenderSize{c.renderWidth, c.renderHeight, c.unclampedHeight}, c.settings);
    EXPECT_EQ(size.width, c.expectedWidth) << c.what;
    EXPECT_EQ(size.height, c.expectedHeight) << c.what;
}
// The 720-row floor comes before the budget. At half, 1080 rows would give 540, so the height is
// held at 720 and the width follows at two thirds, 1280. With a budget of 10, raised to 4096, that
// 1280 x 720 is scaled by 64/960 to 85 x 48. A fixed size skips these steps, even the minimum of
// 8, so 3 x 100000 passes through.
INSTANTIATE_TEST_SUITE_P(
    MemorySizes, PreSizeTable,
    ::testing::Values(
        // Taller than 720 rows: at least 720.
        PreCase{"1080p at half keeps 720 rows", 1920, 1080, 1080, {}, 1280, 720},
        // 1920 x 1080 is twice the default budget.
        PreCase{"4K at half is capped", 3840, 2160, 2160, {}, 1357, 763},
        // 720 rows or fewer: the full internal size.
        PreCase{"720p is full size", 1280, 720, 720, {}, 1280, 720},
        PreCase{"small output is full size", 320, 180, 180, {}, 320, 180},
        PreCase{"a scale above 720 rows stays", 3840, 2160, 2160, {0.5f, 1.0e9, 0, 0}, 1920, 1080},
        PreCase{"full scale on a large output", 1920, 1080, 1080, {1.0f, 1.0e9, 0, 0}, 1920, 1080},
        PreCase{"budget at least 4096", 1920, 1080, 1080, {0.5f, 10.0, 0, 0}, 85, 48},
        PreCase{
            "budget not a number is 4096", 1920, 1080, 1080, {0.5f, static_cast<double>(kNaN), 0, 0}, 85, 48},
        PreCase{"fixed size", 1920, 1080, 1080, {0.5f, 1036800.0, 64, 64}, 64, 64},
        PreCase{"fixed size is taken as it is", 320, 180, 180, {0.5f, 1036800.0, 3, 100000}, 3, 100000},
        // The render height is raised to 16 from a scaled height of 4.
        PreCase{"tiny output", 16, 16, 4, {}, 16, 16},
        PreCase{"scale not a number", 1920, 1080, 1080, {kNaN, 1036800.0, 0, 0}, 8, 8}),
    fxtest::CaseNameOfWhat());

TEST(MemorySizes, PreSizeStaysWithinTheContextsTextures) {
    // With 16 rows the full size is used, and its 262144 pixels lie under the default budget, so
    // it is the limit of 8192 that halves the width. The height keeps its 16 rows.
    const fx::TargetSize size = fx::PreSize(fx::RenderSize{16384, 16, 16}, fx::PreSettings{}, 8192);
    EXPECT_EQ(size.width, 8192);
    EXPECT_EQ(size.height, 16);
}

struct IntervalCase {
    const char* what;
    bool hasDelay;
    float delay, setting, expected;
};
class EchoIntervalTable : public ::testing::TestWithParam<IntervalCase> {};
// The delay counts only when the effect has that parameter: the first case passes 0.5 and still
// gets the setting, 0.1. A delay in use has a floor of 0.02 seconds, which also catches zero and
// NaN, so the interval never becomes zero or unordered in these cases.
TEST_P(EchoIntervalTable, Seconds) {
    const IntervalCase& c = GetParam();
    EXPECT_EQ(fx::EchoInterval(c.hasDelay, c.delay, c.setting), c.expected) << c.what;
}
INSTANTIATE_TEST_SUITE_P(MemorySizes, EchoIntervalTable,
                         ::testing::Values(IntervalCase{"the setting", false, 0.5f, 0.1f, 0.1f},
                                           IntervalCase{"the Delay parameter", true, 0.5f, 0.1f, 0.5f},
                                           IntervalCase{"Delay at least 0.02", true, 0.001f, 0.1f, 0.02f},
                                           IntervalCase{"Delay of 0", true, 0.0f, 0.1f, 0.02f},
                                           IntervalCase{"Delay not a number", true, kNaN, 0.1f, 0.02f}),
                         fxtest::CaseNameOfWhat());

class HistoryEffect : public FXBase {
public:
    explicit HistoryEffect(int count) {
        // The count is requested before FinishSetup, in the same order as the other memory passes
        // are enabled.
        EnableHistory(count);
        FinishSetup("void main() { fragColor = echoAt( 0, i_uv / maxUV ); }\n", false, 0, 2);
    }
};

// Four slots: a positive count keeps 1 to 4 frames, anything else none.
TEST(MemorySizes, EchoCountIsLimitedToTheFourSlots) {
    // The extremes of int show that the limit is applied without arithmetic that could wrap: the
    // largest value gives 4 and the smallest 0.
    const std::pair<int, int> cases[] = {{-3, 0},
                                         {0, 0},
                                         {1, 1},
                                         {3, 3},
                                         {4, 4},
                                         {5, 4},
                                         {1000, 4},
                                         {std::numeric_limits<int>::max(), 4},
                                         {std::numeric_limits<int>::min(), 0}};
    // A fresh effect is built for each count, so no request can be influenced by the one before
    // it.
    for (const auto& [asked, kept] : cases) EXPECT_EQ(HistoryEffect(asked).GetEchoCount(), kept) << asked;
}

}  // namespace
