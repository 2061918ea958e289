// The size arithmetic of a frame: field height, render scale, render size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/RenderSize.h"
#include "framework/fields/MaskField.h"
#include "tests/support/TestNames.h"

namespace {

// Pins the numbers that turn a viewport into a grid height, a render scale and a render size, and
// those that turn effect parameters into mask settings. The two tables feed parameterised tests.
// The scale table chains two calls, since the scale chosen from option and viewport is handed on
// to compute the pixel size, so its rows check the pair together. The remaining tests cover the
// texture limit, the area cap and the mask's independence of frame rate. No test shares state with
// another.
struct FieldCase {
    int width, height, expected;
};
class FieldHeightTable : public ::testing::TestWithParam<FieldCase> {};
// The expected values follow 480 * height / width, rounded to the nearest and held within 16 to
// 960. For 640x361 that is 270.75, hence 271; for 960x1 it is 0.5, raised to 16.
TEST_P(FieldHeightTable, Height) {
    EXPECT_EQ(fx::FieldHeight(GetParam().width, GetParam().height), GetParam().expected)
        << GetParam().width << "x" << GetParam().height;
}
INSTANTIATE_TEST_SUITE_P(
    RenderSize, FieldHeightTable,
    ::testing::Values(FieldCase{1920, 1080, 270}, FieldCase{1280, 720, 270}, FieldCase{1080, 1920, 853},
                      FieldCase{1024, 768, 360}, FieldCase{1, 1, 480},
                      // Taller than twice the width: the grid stops at 960 rows.
                      FieldCase{100, 1000, 960}, FieldCase{16, 2048, 960}, FieldCase{64, 4096, 960},
                      FieldCase{540, 1080, 960}, FieldCase{1, std::numeric_limits<int>::max(), 960},
                      FieldCase{std::numeric_limits<int>::max(), 1, 16}, FieldCase{-5, 70000, 960},
                      FieldCase{3000, 100, 16},  // more than 30 times wider than high
                      FieldCase{0, 0, 480},      // each side taken as at least 1
                      FieldCase{960, 1, 16}, FieldCase{640, 361, 271}));

TEST(RenderSize, FieldHeightStaysWithinTheContextsTextures) {
    // The third argument lowers the upper bound: 100x1000 would give 960 rows but stops at 512,
    // while 1280x720 needs only 270 and is not affected.
    EXPECT_EQ(fx::FieldHeight(100, 1000, 512), 512);
    EXPECT_EQ(fx::FieldHeight(1280, 720, 512), 270);
    EXPECT_EQ(fx::FieldHeight(100, 1000, 4), 16);  // never below the grid's minimum
}

TEST(RenderSize, RenderSizeStaysWithinTheContextsTextures) {
    // Each side is limited separately, so the aspect ratio is not kept here: the width drops from
    // 40000 to 16384 and the height stays 300.
    const fx::RenderSize size = fx::ScaledRenderSize(40000, 300, 1.0f, 16384);
    EXPECT_EQ(size.width, 16384);
    EXPECT_EQ(size.height, 300);
    // Half of the largest int is still far above 8192, so the width is capped, and half of 16 is
    // 8, which the lower bound raises back to 16.
    const fx::RenderSize huge = fx::ScaledRenderSize(std::numeric_limits<int>::max(), 16, 0.5f, 8192);
    EXPECT_EQ(huge.width, 8192);
    EXPECT_EQ(huge.height, 16);
}

struct ScaleCase {
    const char* what;
    float option;
    int width, height;
    int expectedWidth, expectedHeight;
};
class RenderScaleTable : public ::testing::TestWithParam<ScaleCase> {};
TEST_P(RenderScaleTable, RenderSize) {
    const ScaleCase& c = GetParam();
    // In Auto, 4096x2400 has 9,830,400 pixels, so the scale is sqrt(8294400 / 9830400), about
    // 0.9186, which gives 3762.4 by 2204.5 and rounds to 3762x2205.
    const float scale = fx::RenderScale(c.option, c.width, c.height);
    const fx::RenderSize size = fx::ScaledRenderSize(c.width, c.height, scale);
    EXPECT_EQ(size.width, c.expectedWidth) << c.what;
    EXPECT_EQ(size.height, c.expectedHeight) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    RenderSize, RenderScaleTable,
    ::testing::Values(ScaleCase{"Full", 1, 1920, 1080, 1920, 1080},
                      ScaleCase{"75%", 2, 1920, 1080, 1440, 810}, ScaleCase{"50%", 3, 1920, 1080, 960, 540},
                      ScaleCase{"50% rounds halves up", 3, 641, 361, 321, 181},
                      ScaleCase{"option 2.6 rounds to 50%", 2.6f, 1000, 1000, 500, 500},
                      ScaleCase{"Auto keeps 1080p", 0, 1920, 1080, 1920, 1080},
                      ScaleCase{"Auto keeps 4096x2160", 0, 4096, 2160, 4096, 2160},
                      ScaleCase{"Auto reduces 4096x2400", 0, 4096, 2400, 3762, 2205},
                      ScaleCase{"Auto reduces 5K", 0, 5120, 2880, 3840, 2160},
                      ScaleCase{"Auto reduces 8K", 0, 7680, 4320, 3840, 2160},
                      ScaleCase{"out-of-range option is Auto", 7, 7680, 4320, 3840, 2160},
                      ScaleCase{"negative option is Auto", -1, 7680, 4320, 3840, 2160},
                      ScaleCase{"NaN option is Auto", std::numeric_limits<float>::quiet_NaN(), 1920, 1080,
                                1920, 1080},
                      ScaleCase{"tiny viewport is at least 16", 3, 10, 10, 16, 16},
                      ScaleCase{"1x1", 0, 1, 1, 16, 16}, ScaleCase{"tall thin", 3, 100, 1000, 50, 500}),
    fxtest::CaseNameOfWhat());

TEST(RenderSize, AutoAreaCap) {
    // Up to about 9.8 million pixels render in full; above, about 8.3 million.
    EXPECT_EQ(fx::RenderScale(0, 3840, 2160), 1.0f);
    EXPECT_LT(fx::RenderScale(0, 4000, 2500), 1.0f);
    const fx::RenderSize size = fx::ScaledRenderSize(7680, 4320, fx::RenderScale(0, 7680, 4320));
    // The 0.1% slack leaves room for rounding each side to whole pixels.
    EXPECT_LE(static_cast<double>(size.width) * size.height, 8294400.0 * 1.001);
}

TEST(MaskSettings, ParameterMapping) {
    const float step60 = 1.0f / 60.0f;
    EXPECT_EQ(fx::MaskSettingsFor(0.0f, 1.0f, 0.12f, 0.8f, step60).maskMode, 2.0f) << "Full Frame";
    EXPECT_EQ(fx::MaskSettingsFor(1.0f, 1.0f, 0.12f, 0.8f, step60).maskMode, 1.0f);
    EXPECT_EQ(fx::MaskSettingsFor(1.0f, 0.0f, 0.3f, 0.8f, step60).lumaKey, 0.3f);
    // At 0 and at 0.001 the result is exactly 1, so tiny settings behave like zero instead of
    // approaching it gradually.
    EXPECT_EQ(fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.0f, step60).amin, 1.0f);
    EXPECT_EQ(fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.001f, step60).amin, 1.0f);
    EXPECT_NEAR(fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 1.0f, step60).amin, 0.1f, 1e-6f);
    // Frame-rate independence: two frames at 60 fps keep what one frame at 30 fps keeps.
    EXPECT_NEAR(fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 1.0f, 1.0f / 30.0f).amin, 0.19f, 1e-6f);
    // What is kept per frame is 1 - amin, so two short steps must multiply to one step of double
    // length. At full strength that is 0.9 * 0.9 = 0.81, the 0.19 expected above.
    const float a60 = fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.5f, step60).amin;
    const float a30 = fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.5f, 2 * step60).amin;
    EXPECT_NEAR((1 - a60) * (1 - a60), 1 - a30, 1e-6f);
}

}  // namespace
