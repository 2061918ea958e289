// The frame as a host drives it: routes, render scale, shared targets, clean-up, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/FXBase.h"
#include "framework/SharedTargetPool.h"
#include "plugin/PluginRegistration.h"
#include "plugin/ProgramCache.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

using fxtest::Picture;
using fxtest::Rgba;
using fxtest::TestHost;

namespace {

class FramePipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
        sharedBefore = SharedTargetCount();
    }
    void TearDown() override {
        EXPECT_EQ(SharedTargetCount(), sharedBefore);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    size_t sharedBefore = 0;
};

// An opaque picture with a colourful gradient, so the dot grid has something everywhere.
Picture OpaqueGradient(int w, int h) {
    Picture picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.Set(x, y, {static_cast<float>(x) / w, static_cast<float>(y) / h, 0.5f, 1.0f});
    return picture;
}

float MaxAlpha(const Picture& picture, int x0, int x1) {
    float best = 0.0f;
    for (int y = 0; y < picture.height; ++y)
        for (int x = x0; x < x1; ++x) best = std::max(best, picture.At(x, y)[3]);
    return best;
}

struct RouteCase {
    const char* what;
    float renderScale;
    int width, height;
    int scaledWidth, scaledHeight;  // 0: direct route
};

class Routes : public FramePipelineTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routes, ValidOutputThatFillsTheViewport) {
    const RouteCase& c = GetParam();
    TestHost host(c.width, c.height);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Render_Scale", c.renderScale);
    host.SetInput(OpaqueGradient(c.width, c.height));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture out = host.ReadOutput();
    EXPECT_TRUE(fxtest::IsValidPremultiplied(out));
    EXPECT_GT(MaxAlpha(out, 0, c.width / 4), 0.5f) << "dots on the left";
    EXPECT_GT(MaxAlpha(out, 3 * c.width / 4, c.width), 0.5f) << "dots on the right";
    SharedTargetHandle scaled = host.Effect().ScaledTarget();
    if (c.scaledWidth == 0) {
        EXPECT_EQ(scaled, nullptr);
    } else {
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->width, c.scaledWidth);
        EXPECT_EQ(scaled->height, c.scaledHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Frame, Routes,
                         ::testing::Values(RouteCase{"full", 1, 320, 180, 0, 0},
                                           RouteCase{"auto small", 0, 320, 180, 0, 0},
                                           RouteCase{"half", 3, 320, 180, 160, 90},
                                           RouteCase{"three quarters", 2, 320, 180, 240, 135},
                                           RouteCase{"half at 1080p", 3, 1920, 1080, 960, 540}));

TEST_F(FramePipelineTest, DebrisRequestFallsBackToAnotherRoute) {
    TestHost host(160, 90);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Material", 9.0f);  // Sparks
    host.SetParameter("Debris", 1.0f);
    host.SetInput(OpaqueGradient(160, 90));
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    EXPECT_TRUE(fxtest::IsValidPremultiplied(host.ReadOutput()));
}

TEST_F(FramePipelineTest, TwoInstancesAtOneRenderSizeShareOneTarget) {
    auto first = std::make_unique<TestHost>(200, 100);
    auto second = std::make_unique<TestHost>(200, 100);
    ASSERT_TRUE(first->Ok() && second->Ok());
    for (TestHost* host : {first.get(), second.get()}) {
        host->SetParameter("Render_Scale", 3.0f);
        host->SetInput(OpaqueGradient(200, 100));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    }
    SharedTargetHandle shared = first->Effect().ScaledTarget();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, second->Effect().ScaledTarget());
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(SharedTargetCount(), sharedBefore + 1);
    const GLuint texture = shared->target.GetTextureId();

    first.reset();
    EXPECT_EQ(SharedTargetCount(), sharedBefore + 1);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_EQ(second->ProcessFrame(), ffgl::kSuccess);
    second.reset();
    EXPECT_EQ(SharedTargetCount(), sharedBefore);
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(FramePipelineTest, DeinstantiationLeavesNoGlObjects) {
    const fxtest::GlObjects before = fxtest::LiveGlObjects();
    {
        TestHost host(160, 90);
        ASSERT_TRUE(host.Ok());
        host.SetParameter("Render_Scale", 3.0f);
        host.SetInput(OpaqueGradient(160, 90));
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        ASSERT_EQ(host.Deinstantiate(), ffgl::kSuccess);
        // The host's own texture, framebuffer and input remain until the host goes.
        const fxtest::GlObjects after = fxtest::LiveGlObjects();
        EXPECT_TRUE(after.programs == before.programs);
        EXPECT_EQ(after.framebuffers.size(), before.framebuffers.size() + 1);
        EXPECT_EQ(after.textures.size(), before.textures.size() + 2);
    }
    EXPECT_TRUE(fxtest::LiveGlObjects() == before);
}

TEST_F(FramePipelineTest, HostStateIsUnchangedByAFrame) {
    TestHost host(160, 90);
    ASSERT_TRUE(host.Ok());
    host.SetInput(OpaqueGradient(160, 90));
    for (float scale : {1.0f, 3.0f}) {
        host.SetParameter("Render_Scale", scale);
        glBindFramebuffer(GL_FRAMEBUFFER, host.HostFramebuffer());
        glViewport(0, 0, 160, 90);
        glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        GLint value = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), host.HostFramebuffer());
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), host.HostFramebuffer());
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 160);
        EXPECT_EQ(viewport[3], 90);
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        for (GLuint unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            EXPECT_EQ(value, 0) << "unit " << unit;
        }
        glActiveTexture(GL_TEXTURE0);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[3], 0.4f);
    }
}

struct BadInputCase {
    const char* what;
    unsigned width, height, hardwareWidth, hardwareHeight;
};

class BadInput : public FramePipelineTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, FailsAndDrawsNothing) {
    const BadInputCase& c = GetParam();
    TestHost host(64, 36);
    ASSERT_TRUE(host.Ok());
    host.SetInput(OpaqueGradient(64, 36));
    ffgl::FFGLTextureStruct texture{c.width, c.height, c.hardwareWidth, c.hardwareHeight, 1};
    ffgl::FFGLTextureStruct* inputs[1] = {&texture};
    ffgl::ProcessOpenGLStruct record{1, inputs, host.HostFramebuffer()};
    EXPECT_EQ(host.Process(&record), ffgl::kFail);
    EXPECT_FLOAT_EQ(host.ReadOutput().At(10, 10)[0], 0.25f) << "the host's marker colour is untouched";
}

INSTANTIATE_TEST_SUITE_P(Frame, BadInput,
                         ::testing::Values(BadInputCase{"zero width", 0, 36, 64, 36},
                                           BadInputCase{"zero height", 64, 0, 64, 36},
                                           BadInputCase{"zero hardware width", 64, 36, 0, 36},
                                           BadInputCase{"zero hardware height", 64, 36, 64, 0}));

TEST_F(FramePipelineTest, NoInputOrNullDescriptionFails) {
    TestHost host(64, 36);
    ASSERT_TRUE(host.Ok());
    ffgl::ProcessOpenGLStruct none{0, nullptr, host.HostFramebuffer()};
    EXPECT_EQ(host.Process(&none), ffgl::kFail);
    ffgl::FFGLTextureStruct* inputs[1] = {nullptr};
    ffgl::ProcessOpenGLStruct nullFirst{1, inputs, host.HostFramebuffer()};
    EXPECT_EQ(host.Process(&nullFirst), ffgl::kFail);
    EXPECT_FLOAT_EQ(host.ReadOutput().At(10, 10)[0], 0.25f);
}

TEST_F(FramePipelineTest, LargerHardwareTextureReadsOnlyThePicture) {
    // The picture fills the lower-left 100 x 50 of a 128 x 64 texture whose rest is opaque white; with Mix 0
    // and no inertia the output is the input, so any white shows a wrong texture scale.
    TestHost host(100, 50);
    ASSERT_TRUE(host.Ok());
    host.SetParameter("Mix", 0.0f);
    host.SetParameter("Inertia", 0.0f);
    host.SetParameter("Edge_Smooth", 0.0f);  // the host's float texture itself, not an 8-bit copy
    const Picture picture = OpaqueGradient(100, 50);
    host.SetInput(picture, 128, 64);
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture out = host.ReadOutput();
    float worst = 0.0f;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(out.At(x, y)[c] - picture.At(x, y)[c]));
    EXPECT_LT(worst, 1e-3f);
}

// Any viewport a host can make renders, leaves no GL error behind, and keeps the field grid affordable:
// at most 960 rows, however tall the output.
TEST_F(FramePipelineTest, ViewportsOfExtremeShapes) {
    struct Shape {
        int width, height, fieldHeight;
    };
    for (const Shape& shape : {Shape{1, 1, 480}, Shape{100, 1000, 960}, Shape{16, 2048, 960},
                               Shape{64, 4096, 960}, Shape{4096, 16, 16}}) {
        TestHost host(shape.width, shape.height);
        ASSERT_TRUE(host.Ok());
        host.SetInput(OpaqueGradient(std::min(shape.width, 256), std::min(shape.height, 256)));
        for (int frame = 0; frame < 2; ++frame)
            ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess) << shape.width << "x" << shape.height;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << shape.width << "x" << shape.height;
        EXPECT_TRUE(fxtest::IsValidPremultiplied(host.ReadOutput()));
        EXPECT_EQ(host.Effect().FieldHeightStored(), shape.fieldHeight);
    }
}

// A time or beat that is not a number is ignored where the host hands it over: the frame step, the
// physics and the beat clock go on from the last usable values.
TEST_F(FramePipelineTest, NonFiniteTimesAndBeatsAreIgnored) {
    TestHost host(64, 36);
    ASSERT_TRUE(host.Ok());
    host.SetInput(OpaqueGradient(64, 36));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double times[] = {5.0, nan, 5.0 + 1.0 / 30.0, inf, -inf, 5.0 + 2.0 / 30.0};
    const double steps[] = {1.0 / 60.0, 1.0 / 60.0, 1.0 / 30.0, 1.0 / 60.0, 1.0 / 60.0, 1.0 / 30.0};
    double lastUsable = 0.0;
    for (size_t frame = 0; frame < std::size(times); ++frame) {
        host.SetTime(times[frame]);
        if (std::isfinite(times[frame])) lastUsable = times[frame];
        host.SetBeat(std::numeric_limits<float>::quiet_NaN(), 0.25f);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        EXPECT_NEAR(host.Effect().GetFrameStep(), steps[frame], 1e-6) << "frame " << frame + 1;
        EXPECT_EQ(host.Effect().GetBpm(), 120.0f) << "the NaN tempo was ignored";
        EXPECT_TRUE(std::isfinite(host.Effect().GetBeatClock()));
        EXPECT_EQ(host.Effect().GetHostTime(), lastUsable);
    }
    // Nothing non-finite reached the physics.
    const fxtest::Picture body = fxtest::ReadTexture(host.Effect().PhysicsTexture());
    for (float v : body.pixels) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(FramePipelineTest, OutOfRangeParametersNeverGiveNaN) {
    TestHost host(96, 54);
    ASSERT_TRUE(host.Ok());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(host.SetParameter("Dot", nan), ffgl::kFail) << "a NaN is refused";
    EXPECT_EQ(host.SetParameter("Inertia", std::numeric_limits<float>::infinity()), ffgl::kFail);
    const struct {
        const char* name;
        float value;
    } settings[] = {{"Dot", -40.0f},         {"Gap", -3.0f},        {"Jitter", 50.0f},
                    {"Glow", 1e6f},          {"Volume_3D", 7.0f},   {"Studio_3D", 9.0f},
                    {"Mix", -2.0f},          {"Edge_Smooth", 5.0f}, {"Inertia", -3.0f},
                    {"Luma_Key", -1.0f},     {"Scope", -1.0f},      {"Mask_Source", -4.0f},
                    {"Render_Scale", -2.0f}, {"Material", nan},     {"Motion_Mode", 99.0f}};
    for (const auto& setting : settings)
        EXPECT_EQ(host.SetParameter(setting.name, setting.value), ffgl::kSuccess);
    host.SetInput(OpaqueGradient(96, 54));
    for (int frame = 0; frame < 4; ++frame) {
        host.SetTime(frame / 30.0);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        EXPECT_TRUE(fxtest::IsValidPremultiplied(host.ReadOutput())) << "frame " << frame;
    }
}

TEST_F(FramePipelineTest, DemoClockMakesFramesRepeatable) {
    // FX_DEMO_CLOCK is read once per process; this binary's main sets it before any frame.
    Picture first, second;
    for (Picture* out : {&first, &second}) {
        TestHost host(96, 54);
        ASSERT_TRUE(host.Ok());
        host.SetInput(OpaqueGradient(96, 54));
        for (int frame = 0; frame < 3; ++frame) {
            host.SetTime(frame / 24.0);
            ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        }
        *out = host.ReadOutput();
    }
    EXPECT_EQ(first.pixels, second.pixels);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
