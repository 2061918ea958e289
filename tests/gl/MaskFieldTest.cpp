// The mask field read back after real frames: the subject rules, the two blurs, the temporal smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FXBase.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

using fxtest::Picture;
using fxtest::Rgba;

namespace {

// 480 x 270 viewport and input: one input pixel per field texel, so the field's taps read exact pixels.
constexpr int kW = 480;
constexpr int kH = 270;

class MaskFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static Picture Field(fxtest::TestHost& host) { return fxtest::ReadTexture(host.Effect().MaskFieldTexture()); }
};

// Left half: straight colour (0.9, 0.9, 0.9) at alpha 1; right half: dark (0.05) at alpha 1 in the top rows
// and fully transparent in the bottom rows.
Picture SubjectPicture() {
    Picture picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (x < kW / 2)
                picture.Set(x, y, {0.9f, 0.9f, 0.9f, 1.0f});
            else if (y >= kH / 2)
                picture.Set(x, y, {0.05f, 0.05f, 0.05f, 1.0f});
        }
    return picture;
}

struct SourceCase {
    const char* what;
    float scope, maskSource;
    float leftR, darkR, transparentR;
};

class MaskSources : public MaskFieldTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(MaskSources, CoverageAndLuma) {
    const SourceCase& c = GetParam();
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Scope", c.scope);
    host.SetParameter("Mask_Source", c.maskSource);
    host.SetParameter("Edge_Smooth", 0.0f);
    host.SetInput(SubjectPicture());
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture field = Field(host);
    ASSERT_EQ(field.width, 480);
    ASSERT_EQ(field.height, 270);
    // Half-float storage: about 3 significant digits.
    EXPECT_NEAR(field.At(60, 60)[0], c.leftR, 2e-3f) << c.what;
    EXPECT_NEAR(field.At(420, 200)[0], c.darkR, 2e-3f) << c.what;
    EXPECT_NEAR(field.At(420, 60)[0], c.transparentR, 2e-3f) << c.what;
    // Luma of the premultiplied input, whatever the subject rule.
    EXPECT_NEAR(field.At(60, 60)[3], 0.9f, 2e-3f);
    EXPECT_NEAR(field.At(420, 200)[3], 0.05f, 2e-3f);
    EXPECT_NEAR(field.At(420, 60)[3], 0.0f, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(Field, MaskSources,
                         ::testing::Values(SourceCase{"full frame", 0, 0, 1, 1, 1},
                                           SourceCase{"full frame ignores the source", 0, 1, 1, 1, 1},
                                           SourceCase{"alpha", 1, 0, 1, 1, 0},
                                           SourceCase{"luma key", 1, 1, 1, 0, 0},
                                           SourceCase{"0.6 counts as luma key", 1, 0.6f, 1, 0, 0}));

TEST_F(MaskFieldTest, FullFrameIsOneIncludingTheBorders) {
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Scope", 0.0f);
    host.SetInput(Picture(kW, kH));  // fully transparent
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture field = Field(host);
    for (int x : {0, 1, 240, 478, 479})
        for (int y : {0, 135, 269}) {
            const Rgba t = field.At(x, y);
            EXPECT_NEAR(t[0], 1.0f, 1e-3f);
            EXPECT_NEAR(t[1], 1.0f, 1e-3f);
            EXPECT_NEAR(t[2], 1.0f, 1e-3f);
            EXPECT_NEAR(t[3], 0.0f, 1e-3f) << "a transparent input has no luma";
        }
}

struct KeyCase {
    float luma;
    float coverage;
};
class LumaKey : public MaskFieldTest, public ::testing::WithParamInterface<KeyCase> {};
TEST_P(LumaKey, CoverageOfAGreyInput) {
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Mask_Source", 1.0f);
    host.SetParameter("Luma_Key", 0.12f);
    const float v = GetParam().luma;
    host.SetInput(Picture(kW, kH, {v, v, v, 1.0f}));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_NEAR(Field(host).At(240, 135)[0], GetParam().coverage, 2e-3f) << "luma " << v;
}
INSTANTIATE_TEST_SUITE_P(Field, LumaKey,
                         ::testing::Values(KeyCase{0.05f, 0.0f}, KeyCase{0.08f, 0.0f}, KeyCase{0.12f, 0.5f},
                                           // smoothstep(0.08, 0.16, 0.14) = 0.84375
                                           KeyCase{0.14f, 0.84375f}, KeyCase{0.16f, 1.0f}, KeyCase{0.9f, 1.0f}));

// The blurs against the same discrete kernels on the CPU, for a vertical edge: r is 1 left of x = 240.
float Blurred(int x, int taps, float spacing, float twoSigmaSquared) {
    float sum = 0.0f, weights = 0.0f;
    for (int i = -taps; i <= taps; ++i) {
        const float w = std::exp(-static_cast<float>(i * i) / twoSigmaSquared);
        const int at = std::clamp(x + static_cast<int>(i * spacing), 0, kW - 1);
        sum += w * (at < kW / 2 ? 1.0f : 0.0f);
        weights += w;
    }
    return sum / weights;
}

TEST_F(MaskFieldTest, NarrowAndWideBlursMatchTheirKernels) {
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    Picture picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x) picture.Set(x, y, {1, 1, 1, 1});
    host.SetInput(picture);
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture field = Field(host);
    float worst = 0.0f;
    for (int x = 200; x < 280; ++x) {
        const Rgba t = field.At(x, 135);
        worst = std::max(worst, std::fabs(t[1] - Blurred(x, 4, 1.0f, 8.0f)));
        worst = std::max(worst, std::fabs(t[2] - Blurred(x, 7, 3.0f, 32.0f)));
    }
    EXPECT_LT(worst, 2e-3f) << "half-float storage";
    // The wide blur is about one half on the outline and reaches about 21 texels.
    EXPECT_NEAR((field.At(239, 135)[2] + field.At(240, 135)[2]) / 2, 0.5f, 0.01f);
    EXPECT_GT(field.At(215, 135)[2], 0.95f);
    EXPECT_LT(field.At(264, 135)[2], 0.05f);
    EXPECT_GT(field.At(236, 135)[1], 0.95f) << "the narrow blur is about 4 texels wide";
}

// Runs frames at a frame rate and returns the field's r at one texel after each frame, with the input's
// alpha stepping from 0.1 to 0.045 after three frames: a change small enough to follow Edge_Smooth, at
// values where half floats resolve about 3e-5.
std::vector<float> SmoothedTrace(double fps, int frames, float edgeSmooth) {
    fxtest::TestHost host(kW, kH);
    EXPECT_TRUE(host.Ok());
    host.SetParameter("Edge_Smooth", edgeSmooth);
    std::vector<float> trace;
    for (int i = 0; i < frames; ++i) {
        host.SetTime(i / fps);
        const float a = i < 3 ? 0.1f : 0.045f;
        host.SetInput(Picture(kW, kH, {a, a, a, a}));
        EXPECT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        trace.push_back(fxtest::ReadTexture(host.Effect().MaskFieldTexture()).At(240, 135)[0]);
    }
    return trace;
}

TEST_F(MaskFieldTest, SmoothingIsFrameRateIndependent) {
    // Per 1/60 s the field keeps 0.9 x Edge_Smooth of the difference; at 30 fps the square of that.
    const float keep60 = 0.9f * 0.8f;
    for (double fps : {60.0, 30.0}) {
        const std::vector<float> trace = SmoothedTrace(fps, 8, 0.8f);
        const float expectedKeep = static_cast<float>(std::pow(keep60, 60.0 / fps));
        // Frames 4 on see the step of the previous frame, which is the real one from frame 2 on.
        for (int i = 4; i < 7; ++i) {
            const float before = trace[i - 1] - 0.045f;
            const float after = trace[i] - 0.045f;
            ASSERT_GT(before, 0.002f);
            EXPECT_NEAR(after / before, expectedKeep, 0.02f) << fps << " fps, frame " << i;
        }
    }
}

TEST_F(MaskFieldTest, WarmUpAndLargeChangesAreTakenAtOnce) {
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Edge_Smooth", 1.0f);
    const float alphas[] = {0.2f, 0.9f, 0.85f, 0.3f};
    std::vector<float> trace;
    for (float a : alphas) {
        host.SetInput(Picture(kW, kH, {a, a, a, a}));
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        trace.push_back(Field(host).At(240, 135)[0]);
    }
    EXPECT_NEAR(trace[0], 0.2f, 2e-3f) << "warm-up frame 1 is unsmoothed";
    EXPECT_NEAR(trace[1], 0.9f, 2e-3f) << "warm-up frame 2 is unsmoothed";
    EXPECT_NEAR(trace[2], 0.9f - 0.05f * 0.1f, 2e-3f) << "small change: amin 0.1 at Edge_Smooth 1";
    EXPECT_NEAR(trace[3], 0.3f, 2e-3f) << "a change of 0.35 or more is taken at once";
}

TEST_F(MaskFieldTest, AspectChangeRecreatesTheFieldAndRestartsWarmUp) {
    fxtest::TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    host.SetInput(Picture(kW, kH, {1, 1, 1, 1}));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_EQ(host.Effect().FieldHeightStored(), 270);
    ASSERT_EQ(host.Resize(400, 300), ffgl::kSuccess);  // 4:3
    host.SetParameter("Edge_Smooth", 1.0f);
    host.SetInput(Picture(kW, kH, {0.5f, 0.5f, 0.5f, 0.5f}));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_EQ(host.Effect().FieldHeightStored(), 360);
    EXPECT_NEAR(Field(host).At(240, 180)[0], 0.5f, 2e-3f) << "fresh history: no blend with the old field";
}

}  // namespace
