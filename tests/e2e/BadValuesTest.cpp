// Values no host should send, one table: numbers that are no numbers or far out of range for every
// parameter, viewports of no area or absurd shape, input textures that are missing, empty or smaller than
// stated. The answer is failure or a valid premultiplied frame (colour within alpha, all finite), never a NaN
// pixel and never a crash; afterwards the instance renders properly at the size it was created with.
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "PictureChecks.h"
#include "TestPaths.h"

#include "DemoClip.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace fxhost::test {
namespace {

constexpr int kWidth = 96, kHeight = 54;

struct Context {
    const PluginLibrary& library;
    HostedInstance& instance;
    const DemoClip& clip;
};

// Code 17 with the live instance's own input texture record changed by `change`.
ffgl::FFResult ProcessWith(Context& c, const std::function<void(ffgl::FFGLTextureStruct&)>& change) {
    FrameRenderer& renderer = c.instance.Renderer();
    renderer.BindHostState();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ffgl::FFGLTextureStruct input = renderer.InputTexture();
    change(input);
    ffgl::FFGLTextureStruct* inputs[1] = {&input};
    const ffgl::ProcessOpenGLStruct process{1, inputs, renderer.FramebufferName()};
    return c.library.ProcessOpenGL(c.instance.Handle(), process);
}

// Every parameter set to `value` through code 8, then a frame.
ffgl::FFResult EveryParameter(Context& c, float value) {
    for (uint32_t i = 0; i < c.library.ParameterCount(); ++i) {
        const ffgl::FFResult answer = c.library.SetParameter(c.instance.Handle(), i, value);
        EXPECT_TRUE(answer == ffgl::kSuccess || answer == ffgl::kFail) << "parameter " << i;
    }
    return ProcessWith(c, [](ffgl::FFGLTextureStruct&) {});
}

// A new instance at a viewport no host should use, a frame if it was made, and its end.
ffgl::FFResult InstantiateAt(Context& c, uint32_t width, uint32_t height) {
    c.instance.Renderer().BindHostState();
    void* odd = c.library.Instantiate({0, 0, width, height});
    if (odd == nullptr) return ffgl::kFail;
    ffgl::FFGLTextureStruct input = c.instance.Renderer().InputTexture();
    ffgl::FFGLTextureStruct* inputs[1] = {&input};
    const ffgl::ProcessOpenGLStruct process{1, inputs, c.instance.Renderer().FramebufferName()};
    const ffgl::FFResult answer = c.library.ProcessOpenGL(odd, process);
    EXPECT_EQ(c.library.Deinstantiate(odd), ffgl::kSuccess);
    return answer;
}

// The live instance resized to such a viewport, and a frame.
ffgl::FFResult ResizeTo(Context& c, uint32_t width, uint32_t height) {
    c.instance.Renderer().BindHostState();
    const ffgl::FFResult resized = c.library.Resize(c.instance.Handle(), {0, 0, width, height});
    const ffgl::FFResult processed = ProcessWith(c, [](ffgl::FFGLTextureStruct&) {});
    return resized == ffgl::kSuccess ? processed : resized;
}

struct BadValue {
    const char* name;
    std::function<ffgl::FFResult(Context&)> apply;
    bool drawsIntoTheHostFramebuffer;  // a success is checked on the host framebuffer's picture
};

const BadValue kBadValues[] = {
    {"ParametersNaN", [](Context& c) { return EveryParameter(c, std::numeric_limits<float>::quiet_NaN()); },
     true},
    {"ParametersPlusInfinity",
     [](Context& c) { return EveryParameter(c, std::numeric_limits<float>::infinity()); }, true},
    {"ParametersMinusInfinity",
     [](Context& c) { return EveryParameter(c, -std::numeric_limits<float>::infinity()); }, true},
    {"ParametersHuge", [](Context& c) { return EveryParameter(c, 3e38f); }, true},
    {"ParametersHugeNegative", [](Context& c) { return EveryParameter(c, -3e38f); }, true},
    {"ParametersNegative", [](Context& c) { return EveryParameter(c, -1.0f); }, true},
    {"InstantiateZeroByZero", [](Context& c) { return InstantiateAt(c, 0, 0); }, false},
    {"InstantiateOneBy100000", [](Context& c) { return InstantiateAt(c, 1, 100000); }, false},
    {"ResizeZeroByZero", [](Context& c) { return ResizeTo(c, 0, 0); }, false},
    {"ResizeOneBy100000", [](Context& c) { return ResizeTo(c, 1, 100000); }, false},
    {"HardwareSizeZero",
     [](Context& c) {
         return ProcessWith(c, [](ffgl::FFGLTextureStruct& t) { t.HardwareWidth = t.HardwareHeight = 0; });
     },
     true},
    {"TextureNameZero",
     [](Context& c) { return ProcessWith(c, [](ffgl::FFGLTextureStruct& t) { t.Handle = 0; }); }, true},
    {"NameThatIsNoTexture",
     [](Context& c) { return ProcessWith(c, [](ffgl::FFGLTextureStruct& t) { t.Handle = 0x7FFF0; }); }, true},
    {"TextureSmallerThanStated",
     [](Context& c) {
         GLuint small = 0;
         glGenTextures(1, &small);
         glBindTexture(GL_TEXTURE_2D, small);
         const float grey[4 * 4 * 4] = {0.5f, 0.5f, 0.5f, 1.0f};
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_FLOAT, grey);
         glBindTexture(GL_TEXTURE_2D, 0);
         const ffgl::FFResult answer =
             ProcessWith(c, [small](ffgl::FFGLTextureStruct& t) { t.Handle = small; });
         glDeleteTextures(1, &small);
         return answer;
     },
     true},
};

std::ostream& operator<<(std::ostream& out, const BadValue& value) {
    return out << value.name;
}

class BadValuesTest : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValuesTest, FailsOrDrawsAValidFrameAndKeepsWorking) {
    GlTestEnvironment::Context().MakeCurrent();
    PluginLibrary library;
    ASSERT_NO_THROW(library = PluginLibrary::Open(kPluginPath));
    ASSERT_EQ(library.Initialise(), ffgl::kSuccess);
    const DemoClip dancer(DemoClip::Kind::kDancer);
    HostedInstance instance(library);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    instance.Render(dancer, 0);

    Context context{library, instance, dancer};
    const ffgl::FFResult answer = GetParam().apply(context);
    EXPECT_TRUE(answer == ffgl::kSuccess || answer == ffgl::kFail) << answer;
    if (answer == ffgl::kSuccess && GetParam().drawsIntoTheHostFramebuffer) {
        EXPECT_EQ(InvalidPremultiplied(instance.Renderer().ReadPremultiplied()), "");
    }
    glGetError();

    // Back to where it was created: its size and its parameters' defaults.
    ASSERT_TRUE(instance.Resize(kWidth, kHeight));
    for (uint32_t i = 0; i < library.ParameterCount(); ++i)
        library.SetParameter(instance.Handle(), i, library.ParameterDefault(i));
    for (int index = 1; index < 4; ++index) {
        const PremultipliedImage frame = instance.Render(dancer, index);
        EXPECT_EQ(InvalidPremultiplied(frame), "") << "frame " << index << " afterwards";
        EXPECT_GT(MaxAlpha(frame), 0.5f) << "frame " << index << " afterwards is empty";
    }
    EXPECT_TRUE(instance.Destroy());
    EXPECT_EQ(library.Deinitialise(), ffgl::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Values, BadValuesTest, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost::test
