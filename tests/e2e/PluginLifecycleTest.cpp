// The built library loaded through its exports and driven like a host drives it, on a real GL context:
// instances, frames, resizes, several instances in one and in two contexts, the host's GL state and objects.
#include "GlObjectCensus.h"
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "LibraryUnderTest.h"
#include "PictureChecks.h"

#include "DemoClip.h"
#include "GlStateSnapshot.h"
#include "ParameterTable.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fxhost::test {
namespace {

class PluginLifecycleTest : public ::testing::TestWithParam<LibraryUnderTest> {
protected:
    void SetUp() override {
        // A test that switched contexts and stopped early must not leave the next one without its context.
        GlTestEnvironment::Context().MakeCurrent();
        ASSERT_NO_THROW(library_ = PluginLibrary::Open(GetParam().path));
        ASSERT_NE(library_.Info(), nullptr);
        ASSERT_EQ(library_.Initialise(), ffgl::kSuccess);
    }
    void TearDown() override {
        if (!HasFatalFailure()) {
            EXPECT_EQ(library_.Deinitialise(), ffgl::kSuccess);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    PluginLibrary library_;
    const DemoClip dancer_{DemoClip::Kind::kDancer};
    const DemoClip scene_{DemoClip::Kind::kScene};
};

void ExpectValidFrame(const PremultipliedImage& frame, int width, int height, const std::string& what) {
    EXPECT_EQ(frame.width, width) << what;
    EXPECT_EQ(frame.height, height) << what;
    EXPECT_EQ(InvalidPremultiplied(frame), "") << what;
}

TEST_P(PluginLifecycleTest, RendersFramesAcrossAResize) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(160, 90));
    int index = 0;
    for (; index < 4; ++index)
        ExpectValidFrame(instance.Render(dancer_, index), 160, 90, "frame before resize");
    // A different aspect as well as a different size.
    ASSERT_TRUE(instance.Resize(96, 80));
    for (; index < 8; ++index)
        ExpectValidFrame(instance.Render(dancer_, index), 96, 80, "frame after resize");
    ASSERT_TRUE(instance.Resize(160, 90));
    ExpectValidFrame(instance.Render(scene_, index), 160, 90, "frame after resizing back");
    EXPECT_TRUE(instance.Destroy());
}

// A host that pads its textures hands width < hardwareWidth; the plug-in must scale its coordinates by it
// and draw the same picture. Sampling positions agree up to float rounding; the border is left out because
// an effect that reads past the picture's edge sees the clamped edge in one case and padding in the other.
TEST_P(PluginLifecycleTest, PaddedInputTexturesGiveTheSameOutput) {
    constexpr int kWidth = 150, kHeight = 84, kBorder = 4;
    constexpr float kMaxDifference = 2.0f / 255.0f;
    constexpr double kMeanDifference = 0.25 / 255.0;
    struct Case {
        const char* name;
        TextureSizing sizing;
    };
    const Case cases[] = {{"pad64", TextureSizing::kMultipleOf64}, {"pow2", TextureSizing::kPowerOfTwo}};
    for (const Case& padded : cases) {
        SCOPED_TRACE(padded.name);
        HostedInstance exact(library_, {TextureSizing::kExact});
        HostedInstance padding(library_, {padded.sizing});
        ASSERT_TRUE(exact.Create(kWidth, kHeight));
        ASSERT_TRUE(padding.Create(kWidth, kHeight));
        for (int index = 0; index < 3; ++index) {
            const PremultipliedImage expected = exact.Render(dancer_, index);
            const PremultipliedImage actual = padding.Render(dancer_, index);
            EXPECT_GT(padding.Renderer().InputTexture().HardwareWidth, static_cast<uint32_t>(kWidth));
            const Difference difference = Compare(expected, actual, kBorder);
            if (difference.max > kMaxDifference || difference.mean > kMeanDifference) {
                ADD_FAILURE() << "frame " << index << ": max " << difference.max * 255.0f << "/255, mean "
                              << difference.mean * 255.0 << "/255; see "
                              << WriteDifference(GetParam().name + "_" + padded.name, expected, actual);
            }
        }
        EXPECT_TRUE(exact.Destroy());
        EXPECT_TRUE(padding.Destroy());
    }
}

// Hosts keep their own state across plug-in calls and do not rebind: whatever the plug-in changes, it must
// put back. The host's state here is the typical one: its framebuffer, a full viewport, program 0, unit 0.
TEST_P(PluginLifecycleTest, LeavesTheHostGlStateAsItFoundIt) {
    FrameRenderer renderer;
    renderer.SetOutputSize(128, 72);
    const ParameterTable parameters = ParameterTable::Read(library_);
    void* instance = nullptr;

    const auto expectUnchanged = [&](const std::string& call, const std::function<void()>& body) {
        renderer.BindHostState();
        const GlStateSnapshot before = GlStateSnapshot::Capture();
        body();
        const GlStateSnapshot after = GlStateSnapshot::Capture();
        EXPECT_EQ(before, after) << "after " << call;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error left by " << call;
    };

    expectUnchanged("instantiate", [&] { instance = library_.Instantiate(renderer.Viewport()); });
    ASSERT_NE(instance, nullptr);
    for (const ParameterInfo& parameter : parameters.Parameters()) {
        if (parameter.IsText()) continue;
        expectUnchanged("set parameter " + parameter.name, [&] {
            EXPECT_EQ(library_.SetParameter(instance, parameter.index, parameter.defaultValue),
                      ffgl::kSuccess);
        });
    }
    for (int index = 0; index < 3; ++index) {
        expectUnchanged("set time",
                        [&] { EXPECT_EQ(library_.SetTime(instance, index / 30.0), ffgl::kSuccess); });
        expectUnchanged("set beat info", [&] { library_.SetBeatInfo(instance, 120.0f, index / 8.0f); });
        renderer.SetInput(dancer_.Frame(index, index / 30.0, 128, 72));
        expectUnchanged("process", [&] { EXPECT_EQ(renderer.Process(library_, instance), ffgl::kSuccess); });
    }
    renderer.SetOutputSize(100, 60);
    expectUnchanged("resize",
                    [&] { EXPECT_EQ(library_.Resize(instance, renderer.Viewport()), ffgl::kSuccess); });
    renderer.SetInput(dancer_.Frame(3, 0.1, 100, 60));
    expectUnchanged("process after resize",
                    [&] { EXPECT_EQ(renderer.Process(library_, instance), ffgl::kSuccess); });
    expectUnchanged("deinstantiate", [&] { EXPECT_EQ(library_.Deinstantiate(instance), ffgl::kSuccess); });
    renderer.Release();
}

// Fed the same frames, two instances must draw the same pictures: state shared between instances (a
// render-target pool, a program cache, a clock) shows up here as a difference.
TEST_P(PluginLifecycleTest, TwoInstancesInOneContextAreIndependent) {
    HostedInstance first(library_), second(library_);
    ASSERT_TRUE(first.Create(128, 72));
    ASSERT_TRUE(second.Create(128, 72));
    for (int index = 0; index < 4; ++index) {
        const PremultipliedImage a = first.Render(dancer_, index);
        const PremultipliedImage b = second.Render(dancer_, index);
        ExpectValidFrame(a, 128, 72, "first instance");
        const Difference difference = Compare(a, b);
        EXPECT_EQ(difference.max, 0.0f)
            << "frame " << index << "; see " << WriteDifference(GetParam().name + "_two_instances", a, b);
    }
    // One goes away while the other keeps rendering, as when a host removes an effect from one layer.
    EXPECT_TRUE(first.Destroy());
    for (int index = 4; index < 7; ++index)
        ExpectValidFrame(second.Render(dancer_, index), 128, 72, "survivor");
    EXPECT_TRUE(second.Destroy());
}

TEST_P(PluginLifecycleTest, InstancesInTwoContexts) {
    EglContext& firstContext = GlTestEnvironment::Context();
    EglContext secondContext = EglContext::Create();
    HostedInstance first(library_), second(library_);

    firstContext.MakeCurrent();
    ASSERT_TRUE(first.Create(128, 72));
    secondContext.MakeCurrent();
    ASSERT_TRUE(second.Create(128, 72));
    for (int index = 0; index < 3; ++index) {
        firstContext.MakeCurrent();
        const PremultipliedImage a = first.Render(dancer_, index);
        secondContext.MakeCurrent();
        const PremultipliedImage b = second.Render(dancer_, index);
        ExpectValidFrame(a, 128, 72, "first context");
        ExpectValidFrame(b, 128, 72, "second context");
        EXPECT_EQ(Compare(a, b).max, 0.0f) << "frame " << index;
    }
    firstContext.MakeCurrent();
    EXPECT_TRUE(first.Destroy());
    secondContext.MakeCurrent();
    for (int index = 3; index < 5; ++index) {
        ExpectValidFrame(second.Render(dancer_, index), 128, 72, "second context, first instance gone");
    }
    EXPECT_TRUE(second.Destroy());
    secondContext.Destroy();
    firstContext.MakeCurrent();
}

TEST_P(PluginLifecycleTest, DeletesEveryGlObjectItCreated) {
    // The host's own objects exist before the census, so only the plug-in's can appear after it.
    HostedInstance first(library_), second(library_);
    first.Renderer().SetOutputSize(128, 72);
    second.Renderer().SetOutputSize(96, 54);
    first.Renderer().SetInput(dancer_.Frame(0, 0.0, 128, 72));
    second.Renderer().SetInput(dancer_.Frame(0, 0.0, 96, 54));
    const GlObjectCensus before = GlObjectCensus::Take();

    ASSERT_TRUE(first.Create(128, 72));
    ASSERT_TRUE(second.Create(96, 54));
    for (int index = 0; index < 3; ++index) {
        first.Render(dancer_, index);
        second.Render(scene_, index);
    }
    ASSERT_TRUE(first.Resize(96, 54));
    first.Render(dancer_, 3);
    ASSERT_TRUE(library_.Deinstantiate(first.Handle()) == ffgl::kSuccess);
    ASSERT_TRUE(library_.Deinstantiate(second.Handle()) == ffgl::kSuccess);

    EXPECT_EQ(GlObjectCensus::Take().NewSince(before), "")
        << "left alive after every instance was deinstantiated";
    first.Renderer().Release();
    second.Renderer().Release();
}

TEST_P(PluginLifecycleTest, ParameterValuesReadBackAsSet) {
    const ParameterTable parameters = ParameterTable::Read(library_);
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(64, 36));
    for (const ParameterInfo& parameter : parameters.Parameters()) {
        // Events fire and fall back; text carries pointers.
        if (parameter.IsText() || parameter.type == ffgl::kParamEvent) continue;
        std::vector<float> values{parameter.defaultValue};
        if (parameter.IsOption()) {
            for (const OptionInfo& option : parameter.options) values.push_back(option.value);
        } else {
            values.insert(values.end(), {parameter.min, parameter.max});
        }
        for (float value : values) {
            EXPECT_EQ(library_.SetParameter(instance.Handle(), parameter.index, value), ffgl::kSuccess)
                << parameter.name << " = " << value;
            EXPECT_FLOAT_EQ(library_.GetParameter(instance.Handle(), parameter.index), value)
                << parameter.name;
        }
        library_.SetParameter(instance.Handle(), parameter.index, parameter.defaultValue);
    }
    ExpectValidFrame(instance.Render(dancer_, 0), 64, 36,
                     "after setting every parameter back to its default");
    EXPECT_TRUE(instance.Destroy());
}

INSTANTIATE_TEST_SUITE_P(Libraries, PluginLifecycleTest, ::testing::ValuesIn(kLibrariesUnderTest),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fxhost::test
