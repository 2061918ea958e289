// The mask field read back after real frames: the subject rules, the two blurs, the temporal smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/FXBase.h"
#include "framework/fields/MaskField.h"
#include "glhelpers/ScreenQuad.h"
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

    static Picture Field(fxtest::TestHost& host) {
        return fxtest::ReadTexture(host.Effect().MaskFieldTexture());
    }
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
    host.SetParameter("Edge_Smooth", 0.0f);  // no stabilised 8-bit copy: the field reads the exact input
    const float v = GetParam().luma;
    host.SetInput(Picture(kW, kH, {v, v, v, 1.0f}));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_NEAR(Field(host).At(240, 135)[0], GetParam().coverage, 2e-3f) << "luma " << v;
}
INSTANTIATE_TEST_SUITE_P(Field, LumaKey,
                         ::testing::Values(KeyCase{0.05f, 0.0f}, KeyCase{0.08f, 0.0f}, KeyCase{0.12f, 0.5f},
                                           // smoothstep(0.08, 0.16, 0.14) = 0.84375
                                           KeyCase{0.14f, 0.84375f}, KeyCase{0.16f, 1.0f},
                                           KeyCase{0.9f, 1.0f}));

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
    host.SetParameter("Edge_Smooth", 0.0f);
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

// The smoothing pass on its own: a MaskField fed a uniform input, with the settings a frame would give it.
class FieldSmoothing {
public:
    FieldSmoothing() {
        EXPECT_TRUE(quad.Initialise());
        EXPECT_TRUE(field.Compile());
        EXPECT_TRUE(field.Allocate(kW, kH));
        glGenTextures(1, &input);
    }
    ~FieldSmoothing() {
        field.Release();
        quad.Release();
        glDeleteTextures(1, &input);
    }
    // One frame with an input of alpha a (straight white); returns the field's r.
    float Frame(float a, float edgeSmooth, float frameStep) {
        const std::vector<float> pixels(4 * 16, a);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        field.Run(quad, input, 1.0f, 1.0f, fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, edgeSmooth, frameStep));
        return fxtest::ReadTexture(field.Texture()).At(240, 135)[0];
    }

private:
    ffglex::ScreenQuad quad;
    fx::MaskField field;
    GLuint input = 0;
};

TEST_F(MaskFieldTest, SmoothingIsFrameRateIndependent) {
    // Per 1/60 s the field keeps 0.9 x Edge_Smooth of a small difference; at 30 fps the square of that.
    // Values near 0.05, where half floats resolve about 3e-5.
    for (double fps : {60.0, 30.0}) {
        FieldSmoothing smoothing;
        const float step = static_cast<float>(1.0 / fps);
        std::vector<float> trace;
        for (int i = 0; i < 7; ++i) trace.push_back(smoothing.Frame(i < 3 ? 0.1f : 0.045f, 0.8f, step));
        const float expectedKeep = static_cast<float>(std::pow(0.9 * 0.8, 60.0 / fps));
        for (int i = 3; i < 7; ++i) {
            const float before = trace[i - 1] - 0.045f;
            const float after = trace[i] - 0.045f;
            ASSERT_GT(before, 0.002f);
            EXPECT_NEAR(after / before, expectedKeep, 0.02f) << fps << " fps, frame " << i;
        }
    }
}

TEST_F(MaskFieldTest, WarmUpAndLargeChangesAreTakenAtOnce) {
    FieldSmoothing smoothing;
    const float step = 1.0f / 60.0f;
    EXPECT_NEAR(smoothing.Frame(0.2f, 1.0f, step), 0.2f, 2e-3f) << "warm-up frame 1 is unsmoothed";
    EXPECT_NEAR(smoothing.Frame(0.9f, 1.0f, step), 0.9f, 2e-3f) << "warm-up frame 2 is unsmoothed";
    EXPECT_NEAR(smoothing.Frame(0.85f, 1.0f, step), 0.9f - 0.05f * 0.1f, 2e-3f) << "small change: amin 0.1";
    EXPECT_NEAR(smoothing.Frame(0.3f, 1.0f, step), 0.3f, 2e-3f)
        << "a change of 0.35 or more is taken at once";
    EXPECT_NEAR(smoothing.Frame(0.3f, 0.0f, step), 0.3f, 2e-3f);
    EXPECT_NEAR(smoothing.Frame(0.32f, 0.0f, step), 0.32f, 2e-3f) << "Edge_Smooth 0: the current field";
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
    host.SetParameter("Scope", 0.0f);  // the field's own smoothing only, no stabilised input
    host.SetParameter("Mask_Source", 0.0f);
    host.SetInput(Picture(kW, kH, {0.95f, 0.95f, 0.95f, 0.95f}));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_EQ(host.Effect().FieldHeightStored(), 360);
    // With history the small change would be smoothed to 0.995; a fresh field takes 0.95 as it is.
    EXPECT_NEAR(Field(host).At(240, 180)[3], 0.95f, 2e-3f) << "fresh history: no blend with the old field";
}

}  // namespace
