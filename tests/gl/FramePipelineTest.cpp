// The frame as a host drives it: routes, render scale, shared targets, clean-up, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EglContext.h"
#include "GlStateSnapshot.h"
#include "framework/FXBase.h"
#include "framework/SharedTargetPool.h"
#include "glhelpers/ContextIdentity.h"
#include "glhelpers/ProgramCache.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

using fxtest::Picture;
using fxtest::Rgba;
using fxtest::TestHost;

namespace {

// Test locals are destroyed before TearDown runs, so by then each TestHost of a test has gone. The
// fixture can therefore check that no shared target and no GL error outlives the test body.
class FramePipelineTest : public ::testing::Test {
protected:
    // The shared context has to be current before a test makes GL objects, and the count is taken
    // last so that it describes the state just before the body starts.
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
        sharedBefore = fx::SharedTargetCount();
    }
    void TearDown() override {
        // A count above the baseline means that a host or a direct acquire kept its reference; one
        // below it means that something was released once too often.
        EXPECT_EQ(fx::SharedTargetCount(), sharedBefore);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The baseline is compared with instead of zero, so targets that were already held when the
    // test began do not make it fail.
    size_t sharedBefore = 0;
};

// An opaque picture with a colourful gradient, so the dot grid has something everywhere.
Picture OpaqueGradient(int w, int h) {
    Picture picture(w, h);
    // Red and green run from 0 to just under 1 and alpha is 1, so the colours are already valid as
    // premultiplied values.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.Set(x, y, {static_cast<float>(x) / w, static_cast<float>(y) / h, 0.5f, 1.0f});
    return picture;
}

// A textured disc over transparency that moves a few pixels a frame: the mask, the motion and the
// physics all have work to do.
Picture MovingSubject(int w, int h, int frame) {
    Picture picture(w, h);
    // At 96 x 54 the centre starts at x = 28.8 and moves to 31.8 and 34.8 in the next two frames,
    // with a radius of 18.9. The disc thus overlaps its former place, while the moving texture
    // still changes the pixels inside it.
    const float cx = 0.3f * w + 3.0f * frame, cy = 0.5f * h, radius = 0.35f * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The edge is a ramp two pixels wide: alpha is 1 at one pixel inside the radius, 0.5
            // on it and 0 at one pixel outside.
            const float a = std::clamp((radius - d) / 2.0f + 0.5f, 0.0f, 1.0f);
            // The value stays between 0.1 and 0.9. Its horizontal wave is measured from cx and so
            // travels with the disc, while the vertical wave is fixed to the picture.
            const float v = 0.5f + 0.4f * std::sin(0.7f * (x - cx)) * std::cos(0.5f * y);
            // Each colour is multiplied by alpha because the picture is premultiplied; without
            // that, the soft edge would hold colours larger than their alpha.
            picture.Set(x, y, {v * a, 0.6f * a, (1.0f - v) * a, a});
        }
    return picture;
}

// Exactly equal, or a message with the largest difference and where it is.
::testing::AssertionResult PicturesEqual(const Picture& got, const Picture& expected) {
    // The sizes must agree before the loop, which indexes both pictures with the bounds of the
    // first.
    if (got.width != expected.width || got.height != expected.height)
        return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height;
    float worst = 0.0f;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const float d = std::fabs(got.At(x, y)[c] - expected.At(x, y)[c]);
                if (!(d <= worst)) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
    if (worst == 0.0f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "largest difference " << worst << " at (" << worstX << ", " << worstY << ")";
}

// Looks at columns x0 up to but not including x1, over the full height. An empty range gives 0,
// which would fail the callers' threshold of 0.5.
float MaxAlpha(const Picture& picture, int x0, int x1) {
    float best = 0.0f;
    for (int y = 0; y < picture.height; ++y)
        for (int x = x0; x < x1; ++x) best = std::max(best, picture.At(x, y)[3]);
    return best;
}

// renderScale is the number of a menu choice, not a factor: in the cases below 1 is full, 2 is
// three quarters, 3 is half and 0 is automatic. At 320 x 180, choice 2 therefore expects 240 x 135
// and choice 3 expects 160 x 90.
struct RouteCase {
    const char* what;
    float renderScale;
    int width, height;
    int scaledWidth, scaledHeight;  // 0: direct route
};

// The parameter interface is added to the common fixture, which already is a gtest Test, so its
// set-up and leak checks run for each route as well.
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
    // The outer quarters are checked separately to catch a scaled picture that is not stretched
    // back. At half scale a 160 pixel wide result copied one to one into a 320 pixel viewport
    // would leave columns 240 to 319 without dots.
    EXPECT_GT(MaxAlpha(out, 0, c.width / 4), 0.5f) << "dots on the left";
    EXPECT_GT(MaxAlpha(out, 3 * c.width / 4, c.width), 0.5f) << "dots on the right";
    fx::SharedTargetHandle scaled = host.Effect().ScaledTarget();
    // The direct route must not hold a scaled target at all, so a null handle is part of the
    // expected result and not just an unused field.
    if (c.scaledWidth == 0) {
        EXPECT_EQ(scaled, nullptr);
    } else {
        // An assertion that ends the test is needed here, since the next lines read through the
        // handle.
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->width, c.scaledWidth);
        EXPECT_EQ(scaled->height, c.scaledHeight);
    }
}

// The automatic choice at 320 x 180 is expected to take the direct route, just like the full one.
INSTANTIATE_TEST_SUITE_P(Frame, Routes,
                         ::testing::Values(RouteCase{"full", 1, 320, 180, 0, 0},
                                           RouteCase{"auto small", 0, 320, 180, 0, 0},
                                           RouteCase{"half", 3, 320, 180, 160, 90},
                                           RouteCase{"three quarters", 2, 320, 180, 240, 135},
                                           RouteCase{"half at 1080p", 3, 1920, 1080, 960, 540}));

// Which route takes over is left open: the frame has to succeed and give valid premultiplied
// pixels with the debris setting on.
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
    // The hosts are held by pointer so that each can be destroyed at a chosen moment in the middle
    // of the test.
    auto first = std::make_unique<TestHost>(200, 100);
    auto second = std::make_unique<TestHost>(200, 100);
    ASSERT_TRUE(first->Ok() && second->Ok());
    for (TestHost* host : {first.get(), second.get()}) {
        host->SetParameter("Render_Scale", 3.0f);
        host->SetInput(OpaqueGradient(200, 100));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    }
    // Copying the handle does not add a reference: with two hosts and this copy the count is still
    // expected to be 2. The copy therefore keeps nothing alive and must not be read after the
    // second host is gone.
    fx::SharedTargetHandle shared = first->Effect().ScaledTarget();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, second->Effect().ScaledTarget());
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(fx::SharedTargetCount(), sharedBefore + 1);
    // The GL name is saved now because the check after the last release can no longer go through
    // the handle.
    const GLuint texture = shared->target.GetTextureId();

    // Dropping one host has to lower the count to 1 and leave the texture alive, as the other host
    // still renders through it on its next frame.
    first.reset();
    EXPECT_EQ(fx::SharedTargetCount(), sharedBefore + 1);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_EQ(second->ProcessFrame(), ffgl::kSuccess);
    // This drops the last reference while the owning context is current, so the texture is
    // expected to go at once and not to wait for a later clean-up.
    second.reset();
    EXPECT_EQ(fx::SharedTargetCount(), sharedBefore);
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(FramePipelineTest, DeinstantiationLeavesNoGlObjects) {
    // The set is recorded before the host exists, so objects that are already alive in the shared
    // context are not counted against the plug-in.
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
        // Programs are compared as sets, while framebuffers and textures are compared by number,
        // since the host still owns one framebuffer and two textures at this point.
        EXPECT_TRUE(after.programs == before.programs);
        EXPECT_EQ(after.framebuffers.size(), before.framebuffers.size() + 1);
        EXPECT_EQ(after.textures.size(), before.textures.size() + 2);
    }
    // With the host destroyed too, the complete sets have to match again, names included.
    EXPECT_TRUE(fxtest::LiveGlObjects() == before);
}

TEST_F(FramePipelineTest, HostStateIsUnchangedByAFrame) {
    TestHost host(160, 90);
    ASSERT_TRUE(host.Ok());
    host.SetInput(OpaqueGradient(160, 90));
    // Choice 1 draws directly and choice 3 goes through the shared scaled target, so both ways of
    // binding framebuffers are checked.
    for (float scale : {1.0f, 3.0f}) {
        host.SetParameter("Render_Scale", scale);
        // Binding to GL_FRAMEBUFFER sets the draw and the read binding together. They can be
        // changed separately during a frame, which is why both are queried afterwards.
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
        // The active unit has to be read before the loop below, because the loop changes it to
        // inspect the bindings of each unit.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        for (GLuint unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            EXPECT_EQ(value, 0) << "unit " << unit;
        }
        // Puts back the unit the loop moved, so that the second scale starts from unit 0 again.
        glActiveTexture(GL_TEXTURE0);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[3], 0.4f);
    }
}

// The host's own objects a hostile state binds; made and deleted by the test.
struct HostObjects {
    // A sampler object bound to a unit overrides the filter and wrap settings of the texture
    // there, so one left bound can change what a shader reads.
    GLuint sampler = 0;
    GLuint texture = 0;
};

// What a careless host leaves on when it calls the plug-in.
struct HostileCase {
    const char* name;
    void (*apply)(const HostObjects& objects);
};

// With a default HostObjects the sampler name is 0, so the same function also unbinds units 0 to
// 7; the clean-up between frames relies on that.
void BindSamplers(const HostObjects& objects) {
    for (GLuint unit = 0; unit < 8; ++unit) glBindSampler(unit, objects.sampler);
}
// The viewport of the test starts at x = 7, so a scissor left on would keep just columns 7 to 39
// of its 96. The height of 200 is more than the framebuffer has and cuts nothing off.
void ScissorLeftHalf(const HostObjects&) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 40, 200);
}
// Adds each drawn colour to what the target holds, so a pass that expects to overwrite would come
// out too bright.
void AdditiveBlending(const HostObjects&) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}
// Each of the three tests rejects all triangles on its own, so a single one left on during a pass
// would lose its drawing entirely.
void DepthStencilCulling(const HostObjects&) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
}
// Green and alpha would keep their old values, and a triangle would be drawn as its outline.
void ColourMaskAndWireframe(const HostObjects&) {
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}
void TexturesLeftBound(const HostObjects& objects) {
    // The host's own texture on every unit, and a unit other than 0 active.
    for (GLuint unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, objects.texture);
    }
    // With unit 3 active, a texture bound without first choosing a unit would land there and not
    // on unit 0.
    glActiveTexture(GL_TEXTURE3);
}
void Everything(const HostObjects& objects) {
    BindSamplers(objects);
    ScissorLeftHalf(objects);
    AdditiveBlending(objects);
    DepthStencilCulling(objects);
    ColourMaskAndWireframe(objects);
    TexturesLeftBound(objects);
}

class HostileHostState : public FramePipelineTest, public ::testing::WithParamInterface<HostileCase> {};

// Whatever state the host left on, the plug-in draws the same picture and puts that state back exactly.
// The reference is a host that leaves everything clean. Both place their viewport away from the
// framebuffer's origin, and nothing may be drawn outside it. Frames at full and at reduced render scale, so
// every route runs.
TEST_P(HostileHostState, SamePictureAndTheStateComesBack) {
    constexpr int kW = 96, kH = 54;
    // Renders six frames, three at each scale, and returns them in that order. Frame numbers and
    // times start again at the second scale, and both hosts get the same sequence, so the lists
    // can be compared by index.
    const auto render = [&](TestHost& host, bool hostile, const HostObjects& objects) {
        std::vector<Picture> frames;
        for (float scale : {1.0f, 3.0f}) {
            host.SetParameter("Render_Scale", scale);
            for (int frame = 0; frame < 3; ++frame) {
                // The input is uploaded before the hostile state is applied, so that state is in
                // force for the plug-in's frame but not for the test's own preparation.
                host.SetInput(MovingSubject(kW, kH, frame));
                host.SetTime(1.0 + frame / 30.0);
                glBindFramebuffer(GL_FRAMEBUFFER, host.HostFramebuffer());
                // Applied again for each frame, since the clean-up at the end of the loop turns it
                // off.
                if (hostile) GetParam().apply(objects);
                const fxhost::GlStateSnapshot before = fxhost::GlStateSnapshot::Capture();
                // The checks in here are of the EXPECT kind because gtest's ASSERT macros return
                // without a value, which a lambda that returns frames does not allow.
                EXPECT_EQ(host.ProcessFrame(), ffgl::kSuccess);
                EXPECT_EQ(fxhost::GlStateSnapshot::Capture(), before) << GetParam().name;
                GLint mode[2] = {0, 0};
                glGetIntegerv(GL_POLYGON_MODE, mode);
                GLint depthFunc = 0;
                glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
                // A direct query beside the snapshot, made in the case that sets this state by
                // itself; the combined case is left to the snapshot comparison.
                if (hostile && GetParam().apply == ColourMaskAndWireframe) {
                    EXPECT_EQ(mode[0], GL_LINE);
                }
                if (hostile && GetParam().apply == DepthStencilCulling) {
                    EXPECT_EQ(depthFunc, GL_NEVER);
                }
                // Read back in a clean state.
                glDisable(GL_SCISSOR_TEST);
                // The mask is opened before the read back, and the remaining switches are cleared
                // after it, so the next upload and frame start clean.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                frames.push_back(host.ReadOutput());
                glDisable(GL_BLEND);
                glDisable(GL_DEPTH_TEST);
                glDisable(GL_STENCIL_TEST);
                glDisable(GL_CULL_FACE);
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                BindSamplers(HostObjects{});
                for (GLuint unit = 0; unit < 16; ++unit) {
                    glActiveTexture(GL_TEXTURE0 + unit);
                    glBindTexture(GL_TEXTURE_2D, 0);
                }
                glActiveTexture(GL_TEXTURE0);
            }
        }
        return frames;
    };
    HostObjects objects;
    glGenTextures(1, &objects.texture);
    glGenSamplers(1, &objects.sampler);
    const GLuint sampler = objects.sampler;
    // Nearest filtering and repeating edges would show up in the picture wherever a pass reads
    // between texels or beyond the border while this sampler is bound.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    std::vector<Picture> clean, hostile;
    {
        // The offset of 7, 5 makes a pass that assumes a viewport at the origin visible, either as
        // pixels in the border or as a shifted picture.
        TestHost host(kW, kH, 7, 5);
        ASSERT_TRUE(host.Ok());
        clean = render(host, false, objects);
        // The framebuffer around the viewport still holds the host's clear colour.
        const Picture whole = fxtest::ReadTexture(host.HostFramebufferTexture());
        int drawnOutside = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                const bool inside = x >= 7 && x < 7 + kW && y >= 5 && y < 5 + kH;
                if (!inside && whole.At(x, y) != Rgba{0.25f, 0.5f, 0.75f, 1.0f}) ++drawnOutside;
            }
        EXPECT_EQ(drawnOutside, 0) << "pixels drawn outside the host's viewport";
    }
    {
        // A new host is used so that temporal state starts from the same point as in the clean
        // run; carrying on with the first would compare different histories.
        TestHost host(kW, kH, 7, 5);
        ASSERT_TRUE(host.Ok());
        hostile = render(host, true, objects);
    }
    glDeleteSamplers(1, &objects.sampler);
    glDeleteTextures(1, &objects.texture);
    // The loop indexes both lists, so a difference in length has to stop the test first.
    ASSERT_EQ(clean.size(), hostile.size());
    for (size_t i = 0; i < clean.size(); ++i)
        EXPECT_TRUE(PicturesEqual(hostile[i], clean[i])) << GetParam().name << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Frame, HostileHostState,
                         ::testing::Values(HostileCase{"sampler objects", BindSamplers},
                                           HostileCase{"scissor", ScissorLeftHalf},
                                           HostileCase{"blending", AdditiveBlending},
                                           HostileCase{"depth stencil culling", DepthStencilCulling},
                                           HostileCase{"colour mask wireframe", ColourMaskAndWireframe},
                                           HostileCase{"textures left bound", TexturesLeftBound},
                                           HostileCase{"everything", Everything}),
                         [](const auto& info) {
                             // gtest allows letters, digits and underscores in a case name, so
                             // "depth stencil culling" becomes "depth_stencil_culling".
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Names made in the current context until one equals `name`, each bound once so that it exists.
template <typename Generate, typename Bind>
std::vector<GLuint> NamesUpTo(GLuint name, Generate generate, Bind bind) {
    // The names are returned so that the caller can delete them. The search gives up after 8192
    // tries, so the caller has to check that the last name is the one it wanted.
    std::vector<GLuint> made;
    for (int i = 0; i < 8192; ++i) {
        GLuint object = 0;
        generate(1, &object);
        bind(object);
        made.push_back(object);
        if (object == name) break;
    }
    bind(0);
    return made;
}
std::vector<GLuint> TexturesUpTo(GLuint name) {
    return NamesUpTo(name, glGenTextures, [](GLuint texture) { glBindTexture(GL_TEXTURE_2D, texture); });
}
std::vector<GLuint> FramebuffersUpTo(GLuint name) {
    return NamesUpTo(name, glGenFramebuffers,
                     [](GLuint framebuffer) { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); });
}

// The last reference to a shared target dropped while another context is current: that context's texture
// and framebuffer of the same names stay, and ours go once our context is current again.
TEST_F(FramePipelineTest, SharedTargetReleasedInAnotherContextWaitsForItsOwner) {
    fx::SharedTargetHandle handle = nullptr;
    ASSERT_TRUE(fx::AcquireSharedTarget(handle, 64, 32));
    const GLuint texture = handle->target.GetTextureId();
    const GLuint framebuffer = handle->target.GetFramebufferId();
    {
        // GL names belong to a context, so this one can hand out the same numbers for unrelated
        // objects. That collision is what the test needs.
        fxhost::EglContext other = fxhost::EglContext::Create();
        const std::vector<GLuint> textures = TexturesUpTo(texture);
        const std::vector<GLuint> framebuffers = FramebuffersUpTo(framebuffer);
        // Without equal names the checks after the release would prove nothing, so the test stops
        // here if the search did not reach them.
        ASSERT_EQ(textures.back(), texture);
        ASSERT_EQ(framebuffers.back(), framebuffer);
        // The context that owns the target is not current here, so a direct delete would hit this
        // context's objects of the same names.
        fx::ReleaseSharedTarget(handle);
        EXPECT_TRUE(glIsTexture(texture)) << "the other context's texture is untouched";
        EXPECT_TRUE(glIsFramebuffer(framebuffer)) << "the other context's framebuffer is untouched";
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
    }
    fxtest::SharedContext();
    EXPECT_TRUE(glIsTexture(texture)) << "not deleted behind its context's back";
    // The waiting deletions are carried out by this call, made with the owner current; switching
    // back to the context is not enough, as the check above shows.
    ffglex::DeletePendingForCurrentContext();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

// Each case sets one of the four sizes to zero and keeps the others valid, so a failure points to
// the check for that size.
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
    // The record is built by hand and passed to Process, as the usual ProcessFrame would describe
    // the host's valid input.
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
    // Two different ways to have no input: a count of 0 without an array, and below it a count of
    // 1 whose entry is null.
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
    // The largest texture coordinate that belongs to the picture is 100 / 128 = 0.78125 across and
    // 50 / 64 = 0.78125 up. Reading up to 1 would shrink the picture and bring in the white.
    host.SetInput(picture, 128, 64);
    ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    const Picture out = host.ReadOutput();
    float worst = 0.0f;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(out.At(x, y)[c] - picture.At(x, y)[c]));
    // The limit is below one 8-bit step of about 0.0039, so a copy rounded to 8 bits would in
    // general not pass either.
    EXPECT_LT(worst, 1e-3f);
}

// Any viewport a host can make renders, leaves no GL error behind, and keeps the field grid affordable:
// at most 960 rows, however tall the output.
TEST_F(FramePipelineTest, ViewportsOfExtremeShapes) {
    struct Shape {
        // The expected rows do not simply follow the output: a 1 x 1 viewport still gets 480, a
        // 4096 row one stops at 960, and the very wide 4096 x 16 gets 16.
        int width, height, fieldHeight;
    };
    for (const Shape& shape : {Shape{1, 1, 480}, Shape{100, 1000, 960}, Shape{16, 2048, 960},
                               Shape{64, 4096, 960}, Shape{4096, 16, 16}}) {
        TestHost host(shape.width, shape.height);
        ASSERT_TRUE(host.Ok());
        host.SetInput(OpaqueGradient(std::min(shape.width, 256), std::min(shape.height, 256)));
        // The second frame also runs with the state the first one stored, which a single frame
        // would not exercise.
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
    // The first frame has no earlier time and expects 1/60, as does a frame whose time is ignored.
    // The third frame expects 1/30, the distance from 5.0, so the step is measured from the last
    // usable time and not from the ignored frame between them.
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
    // Refusal and tolerance are different rules: these two calls must report failure, while finite
    // values far off, such as -40 for Dot, are accepted below and must still render.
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
    // The settings stay in force together for several frames with advancing time, so a bad value
    // that builds up through the stored state has a chance to appear.
    for (int frame = 0; frame < 4; ++frame) {
        host.SetTime(frame / 30.0);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        EXPECT_TRUE(fxtest::IsValidPremultiplied(host.ReadOutput())) << "frame " << frame;
    }
}

TEST_F(FramePipelineTest, DemoClockMakesFramesRepeatable) {
    // FX_DEMO_CLOCK is read once per process; this binary's main sets it before any frame.
    Picture first, second;
    // Each pass uses a new host with the same input and times of 0, 1/24 and 2/24 seconds, so
    // nothing is carried over from the first run to the second.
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
    // The comparison is exact, without a tolerance, so even a difference in the last bit of one
    // channel counts.
    EXPECT_EQ(first.pixels, second.pixels);
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument replaces a value already in the environment, so the result does not depend
    // on the shell that starts the tests.
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
