// A pass binds its output, viewport, program and textures, draws, and puts back exactly what was bound
// before it; the scoped bindings it is made of restore the previous binding, not a fixed value.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <vector>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScopedBindings.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"
#include "tests/gl/GlTestContext.h"

namespace {

// Writes the sum of two textures and a uniform, so a read-back shows what the pass read and set.
const char* const kSumFS = R"(#version 410 core
uniform sampler2D a;
uniform sampler2D b;
uniform vec4 add;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( a, uv ) + texture( b, uv ) + add; }
)";

// A snapshot of the GL state a pass may touch, so two moments can be compared field by field. Draw
// and read framebuffers are held apart because GL binds them separately, and a restore that merged
// them would otherwise go unnoticed.
struct Bindings {
    GLint drawFramebuffer, readFramebuffer, program, activeUnit;
    std::array<GLint, 4> viewport;
    std::array<GLint, 8> textures;  // 2D texture of units 0..7
    GLfloat clear[4];

    // GL reports a 2D texture binding only for the active unit, so the loop has to switch units.
    // The active unit is read before the loop and set again after it, which keeps taking a
    // snapshot from changing what it measures.
    static Bindings Now() {
        Bindings b{};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.readFramebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &b.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &b.activeUnit);
        glGetIntegerv(GL_VIEWPORT, b.viewport.data());
        for (GLuint unit = 0; unit < b.textures.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.textures[unit]);
        }
        glActiveTexture(static_cast<GLenum>(b.activeUnit));
        glGetFloatv(GL_COLOR_CLEAR_VALUE, b.clear);
        return b;
    }
};

// EXPECT rather than ASSERT, so one run reports every binding that differs. The clear colour is a
// plain array, which == would compare by address, hence the loop.
void ExpectSame(const Bindings& before, const Bindings& after) {
    EXPECT_EQ(after.drawFramebuffer, before.drawFramebuffer);
    EXPECT_EQ(after.readFramebuffer, before.readFramebuffer);
    EXPECT_EQ(after.program, before.program);
    EXPECT_EQ(after.activeUnit, before.activeUnit);
    EXPECT_EQ(after.viewport, before.viewport);
    EXPECT_EQ(after.textures, before.textures);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after.clear[i], before.clear[i]);
}

// Returns four floats per pixel, rows from the bottom up, so pixel (x, y) starts at (y * width +
// x) * 4. An 8 x 4 target gives 128 floats.
std::vector<float> ReadBack(const ffglex::RenderTarget& target) {
    std::vector<float> pixels(static_cast<size_t>(target.GetWidth()) * target.GetHeight() * 4);
    const ffglex::ScopedFBOBinding binding(target.GetFramebufferId());
    glReadPixels(0, 0, target.GetWidth(), target.GetHeight(), GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

class PassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A context must be current before the GL calls below can work.
        fxtest::SharedContext();
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(sum.Compile(ffglqs::kPassThroughVertexText, kSumFS));
        ASSERT_TRUE(other.Compile(ffglqs::kPassThroughVertexText,
                                  "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n"));
        // Float targets store sums such as 0.375 without the rounding an 8-bit format would bring.
        for (auto* target : {&inputA, &inputB, &output, &callers})
            ASSERT_TRUE(target->Create(8, 4, GL_RGBA32F));
        // Two different values, so the sum tells which inputs were read: 0.375 needs both, while
        // one of them read twice gives 0.5 or 0.25.
        Fill(inputA, 0.25f);
        Fill(inputB, 0.125f);
    }
    void TearDown() override {
        sum.Release();
        other.Release();
        quad.Release();
        for (auto* target : {&inputA, &inputB, &output, &callers}) target->Release();
        // The context is shared between tests, so neither the program nor the active unit set here
        // may carry over.
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    static void Fill(const ffglex::RenderTarget& target, float value) {
        const ffglex::ScopedFBOBinding binding(target.GetFramebufferId());
        const ffglex::ScopedViewport viewport(0, 0, target.GetWidth(), target.GetHeight());
        glClearColor(value, value, value, value);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear colour goes to zero, not back to its earlier value, so call this before
        // BindCallersState, not after.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // The caller's own bindings, none of them a default value.
    void BindCallersState() {
        // Draw and read framebuffers differ on purpose, so restoring both from a single saved
        // value fails the comparison.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, callers.GetFramebufferId());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, inputA.GetFramebufferId());
        glUseProgram(other.GetProgramId());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, inputB.GetTextureId());
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, callers.GetTextureId());
        // Unit 5 is left active though no test reads through it, so a pass that leaves its own
        // last unit active is caught.
        glActiveTexture(GL_TEXTURE5);
        glViewport(1, 2, 3, 2);
        glClearColor(0.5f, 0.25f, 0.75f, 1.0f);
    }

    ffglex::ScreenQuad quad;
    ffglex::ShaderProgram sum, other;
    ffglex::RenderTarget inputA, inputB, output, callers;
};

TEST_F(PassTest, DrawsIntoItsTargetAndPutsBackWhatWasBound) {
    BindCallersState();
    // Taken before ClearTarget, so the comparison covers that call as well as the pass.
    const Bindings before = Bindings::Now();
    fx::ClearTarget(output);
    fx::Pass(sum, fx::Into(output))
        .Read(0, "a", inputA.GetTextureId())
        .Read(3, "b", inputB.GetTextureId())
        .Set("add", 0.0f, 0.5f, 0.0f, 0.0f)
        .Draw(quad);
    ExpectSame(before, Bindings::Now());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    const std::vector<float> pixels = ReadBack(output);
    // Red is 0.25 + 0.125 + 0 = 0.375; green adds the uniform's 0.5 and gives 0.875.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_FLOAT_EQ(pixels[i], 0.375f) << "pixel " << i / 4 << ": the whole target, both inputs";
        ASSERT_FLOAT_EQ(pixels[i + 1], 0.875f) << "pixel " << i / 4 << ": and the uniform";
    }
}

TEST_F(PassTest, IntoCurrentDrawsWithTheCallersFramebufferAndViewport) {
    // Cleared first, so pixels outside the small viewport are known to be 0.
    fx::ClearTarget(callers);
    BindCallersState();  // viewport (1, 2) 3 x 2 on the caller's target
    const Bindings before = Bindings::Now();
    fx::Pass(sum, fx::IntoCurrent())
        .Read(0, "a", inputA.GetTextureId())
        .Read(1, "b", inputA.GetTextureId())
        .Set("add", 0.0f, 0.0f, 0.0f, 0.0f)
        .Draw(quad);
    ExpectSame(before, Bindings::Now());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    const std::vector<float> pixels = ReadBack(callers);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The viewport covers x 1 to 3 and y 2 to 3, six of the 32 pixels, where inputA read
            // twice gives 0.25 + 0.25 = 0.5.
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_FLOAT_EQ(pixels[(static_cast<size_t>(y) * 8 + x) * 4], inside ? 0.5f : 0.0f)
                << x << "," << y;
        }
    }
}

TEST_F(PassTest, NestedBindingsComeBackInTurn) {
    BindCallersState();
    const Bindings before = Bindings::Now();
    {
        const ffglex::ScopedShaderBinding outerProgram(sum.GetProgramId());
        const ffglex::ScopedFBOBinding outerFramebuffer(output.GetFramebufferId());
        const ffglex::ScopedViewport outerViewport(0, 0, 8, 4);
        ffglex::ScopedTextureUnits outerUnits;
        outerUnits.Bind(3, inputA.GetTextureId());
        const Bindings outer = Bindings::Now();
        {
            // Replaces the program, framebuffer, viewport and unit 3 that the outer scope has just
            // set, so each must return to the outer value, not the caller's.
            fx::Pass(other, fx::Into(inputB)).Read(3, "unused", output.GetTextureId()).Draw(quad);
            // Declared before the texture binding, so it is destroyed after it: the texture is put
            // back while unit 6 is still active, and only then does the unit change.
            const ffglex::ScopedSamplerActivation unit(6);
            const ffglex::Scoped2DTextureBinding texture(inputA.GetTextureId());
        }
        ExpectSame(outer, Bindings::Now());
    }
    ExpectSame(before, Bindings::Now());
    // TearDown leaves the clear colour alone, so the caller's value is reset here before the next
    // test.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace
