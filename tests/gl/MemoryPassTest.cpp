// The memory passes (echo history, pre-pass, state passes) driven through the plug-in's entry points by small
// effects made for the test, whose GLSL writes what the passes hand them into the output. This binary
// registers its own effect in place of the plug-in's; each test says which one the factory builds next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "ffgl/FFGLPluginInfo.h"
#include "framework/FXBase.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"
#include "tests/support/TestNames.h"

using fxtest::Picture;
using fxtest::Rgba;
using fxtest::TestHost;

extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

// The output in eight horizontal bands, each three values with alpha 1 (the framework's last step makes
// every output a valid premultiplied colour, so the values are scaled into 0..1). The state counts its
// passes (r), keeps the last stateIter (g), sums the stateIter values (b) and copies the Gain the pre-pass
// carries (a), so the main pass shows which passes ran and in which order.
const char* const kProbeBody = R"(
vec4 fxPre( vec2 uv )
{
    return vec4( uv.x, Gain, resolution / 4096.0 );
}

vec4 fxState( vec2 uv )
{
    vec4 previous = stateCell( uv );
    return vec4( previous.r + 1.0, float( stateIter ), previous.b + float( stateIter ), preCell( uv ).g );
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 s = stateCell( uv );
    vec4 p = preCell( uv );
    vec3 v[8] = vec3[8]( vec3( echoAt( 0, uv ).r, echoAt( 1, uv ).r, echoAt( 2, uv ).r ),
                         vec3( echoAt( 3, uv ).r, float( echoCount ) / 4.0, stateDt ),
                         echoAge.xyz,
                         vec3( echoAge.w, stateTexel ),
                         vec3( s.r / 64.0, s.g / 4.0, s.b / 64.0 ),
                         vec3( s.a, preTexel ),
                         p.rgb,
                         vec3( p.a, 0.0, 0.0 ) );
    fragColor = vec4( v[clamp( int( uv.y * 8.0 ), 0, 7 )], 1.0 );
}
)";

// What the probe effect showed at one column.
struct Probe {
    std::vector<int> echoSteps;  // the input step each echo sampler shows, newest first
    Rgba echoAge;
    float echoCount, stateDt, stateTexelX, stateTexelY;
    Rgba state;  // passes, last stateIter, sum of stateIter, Gain
    float preTexelX, preTexelY;
    Rgba pre;  // uv.x, Gain, resolution / 4096
};

Probe ReadProbe(const Picture& out, float x = 0.5f) {
    const int px = std::clamp(static_cast<int>(x * static_cast<float>(out.width)), 0, out.width - 1);
    const auto band = [&](int b) {
        return out.At(
            px, static_cast<int>((static_cast<float>(b) + 0.5f) * static_cast<float>(out.height) / 8.0f));
    };
    const auto step = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    Probe probe;
    const Rgba b0 = band(0), b1 = band(1), b2 = band(2), b3 = band(3), b4 = band(4), b5 = band(5),
               b6 = band(6), b7 = band(7);
    probe.echoSteps = {step(b0[0]), step(b0[1]), step(b0[2]), step(b1[0])};
    probe.echoCount = b1[1] * 4.0f;
    probe.stateDt = b1[2];
    probe.echoAge = {b2[0], b2[1], b2[2], b3[0]};
    probe.stateTexelX = b3[1];
    probe.stateTexelY = b3[2];
    probe.state = {b4[0] * 64.0f, b4[1] * 4.0f, b4[2] * 64.0f, b5[0]};
    probe.preTexelX = b5[1];
    probe.preTexelY = b5[2];
    probe.pre = {b6[0], b6[1], b6[2], b7[0]};
    return probe;
}

// What the factory builds next.
struct Recipe {
    std::string body = kProbeBody;
    bool delayParameter = false;
    int echoCount = 3;
    float echoScale = 0.5f;
    float echoInterval = 0.1f;
    bool pre = true;
    fx::PreSettings preSettings{0.5f, 1036800.0, 64, 64};
    bool state = true;
    float stateScale = 1.0f;
    int stateIterations = 3;
};
Recipe recipe;

class MemoryEffect : public FXBase {
public:
    MemoryEffect() {
        AddParam(ffglqs::ParamRange::Create("Gain", 0.5f, 0.0f, 1.0f));
        if (recipe.delayParameter) AddParam(ffglqs::ParamRange::Create("Delay", 0.1f, 0.0f, 2.0f));
        if (recipe.echoCount != 0) EnableHistory(recipe.echoCount, recipe.echoScale, recipe.echoInterval);
        if (recipe.pre) {
            const fx::PreSettings& pre = recipe.preSettings;
            EnablePre(pre.scale, pre.pixelBudget, pre.fixedWidth, pre.fixedHeight);
        }
        if (recipe.state) EnableState(recipe.stateScale, recipe.stateIterations);
        // The whole frame is the subject: the input reaches every pass unchanged.
        FinishSetup(recipe.body, false, 0, 2);
    }
};

ffgl::FFResult CreateMemoryEffect(CFFGLPlugin** instance) {
    *instance = new MemoryEffect();
    return ffgl::kSuccess;
}

CFFGLPluginInfo::Identity MemoryIdentity() {
    CFFGLPluginInfo::Identity identity;
    identity.factory = CreateMemoryEffect;
    identity.id = "TMEM";
    identity.name = "Memory passes";
    return identity;
}
const CFFGLPluginInfo registration(MemoryIdentity());

class MemoryPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        fxtest::SharedContext();
        recipe = Recipe{};
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// An opaque picture of one colour whose red channel is an exact 8-bit step, so an echo frame shows which
// input frame it holds.
Picture Flat(int w, int h, int step) {
    return Picture(w, h, {static_cast<float>(step) / 255.0f, 0.5f, 0.25f, 1.0f});
}

// The host and the effect the recipe describes, without the framework's inertia displacement (the
// effect's samples land exactly where it asks).
std::unique_ptr<TestHost> Instantiate(int w, int h) {
    // Instantiation pushes the parameter defaults of the library's query instance: make that one again, so
    // it has this recipe's parameters.
    plugMain(ffgl::kDeinitialise, ffgl::MixedUInt(0), nullptr);
    auto host = std::make_unique<TestHost>(w, h);
    if (host->Ok()) host->SetParameter("Inertia", 0.0f);
    return host;
}

struct TextureInfo {
    GLint width = 0, height = 0, format = 0;
};
TextureInfo Describe(GLuint texture) {
    TextureInfo info;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &info.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &info.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &info.format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return info;
}

// ---------------------------------------------------------------------------------------------- echo

struct CadenceCase {
    const char* what;
    bool delayParameter;
    float delay;
    int period;  // frames of 1/60 s between captures
};
class EchoCadence : public MemoryPassTest, public ::testing::WithParamInterface<CadenceCase> {};

// The first frame fills every slot; then a capture replaces the oldest frame whenever the interval has
// passed. echoTex0 is the newest capture and, with three frames kept, echoTex3 repeats the oldest.
TEST_P(EchoCadence, NewestFirstWithTheirAges) {
    const CadenceCase& c = GetParam();
    recipe.delayParameter = c.delayParameter;
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    if (c.delayParameter) host->SetParameter("Delay", c.delay);
    std::deque<int> captured = {0, 0, 0};  // capture frames, newest first
    for (int frame = 0; frame < 30; ++frame) {
        const double now = frame / 60.0;
        host->SetTime(now);
        host->SetInput(Flat(96, 60, frame + 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        if (frame > 0 && frame - captured.front() == c.period) {
            captured.push_front(frame);
            captured.pop_back();
        }
        const Probe probe = ReadProbe(host->ReadOutput());
        const std::vector<int> expectedSteps = {captured[0] + 1, captured[1] + 1, captured[2] + 1,
                                                captured[2] + 1};
        EXPECT_EQ(probe.echoSteps, expectedSteps) << c.what << ", frame " << frame;
        for (int i = 0; i < 4; ++i) {
            const float expected = static_cast<float>(now - captured[std::min(i, 2)] / 60.0);
            EXPECT_NEAR(probe.echoAge[i], expected, 1e-6f)
                << c.what << ", frame " << frame << ", echoAge[" << i << "]";
        }
        EXPECT_EQ(probe.echoCount, 3.0f);
    }
    EXPECT_EQ(host->Effect().Echo().Width(), 48);
    EXPECT_EQ(host->Effect().Echo().Height(), 30);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPasses, EchoCadence,
    // The interval is a single-precision 0.1, a little above 0.1 s: six steps of 1/60 s fall short of it by
    // about 1.5e-9 s, so the capture comes on the seventh.
    ::testing::Values(CadenceCase{"interval setting 0.1 s", false, 0.0f, 7},
                      // The Delay parameter overrides the setting; below 0.02 s it counts as 0.02 s.
                      CadenceCase{"Delay 0.05 s", true, 0.05f, 4}, CadenceCase{"Delay 0 s", true, 0.0f, 2}),
    fxtest::CaseNameOfWhat());

// --------------------------------------------------------------------------------------- host clock

// A host that never sets the time: the history is filled once, on the first frame, and never again; the
// state resets on the first frame and then runs with the shortest step.
TEST_F(MemoryPassTest, ConstantHostTime) {
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    for (int frame = 0; frame < 6; ++frame) {
        host->SetInput(Flat(96, 60, 10 + frame));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        const Probe probe = ReadProbe(host->ReadOutput());
        EXPECT_EQ(probe.echoSteps, (std::vector<int>{10, 10, 10, 10})) << "frame " << frame;
        EXPECT_EQ(probe.echoAge, (Rgba{0.0f, 0.0f, 0.0f, 0.0f})) << "frame " << frame;
        EXPECT_EQ(probe.stateDt, frame == 0 ? 0.016666668f : 0.004166667f) << "frame " << frame;
        EXPECT_EQ(probe.state[0], 3.0f * static_cast<float>(frame + 1))
            << "the state keeps growing, frame " << frame;
    }
}

struct JumpCase {
    const char* what;
    double jump;                 // seconds from the last frame to the next
    std::vector<int> echoSteps;  // input steps in echoTex0..3 after it
    bool reset;                  // the state starts again
};
class HostClockJumps : public MemoryPassTest, public ::testing::WithParamInterface<JumpCase> {};

// Ten frames at 1/60 s (captures on frames 0 and 7, of steps 1 and 8), then one frame of step 200 after
// the jump.
TEST_P(HostClockJumps, RefillAndReset) {
    const JumpCase& c = GetParam();
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    double now = 100.0;
    for (int frame = 0; frame < 10; ++frame) {
        host->SetTime(now);
        host->SetInput(Flat(96, 60, frame + 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        now += 1.0 / 60.0;
    }
    now += c.jump - 1.0 / 60.0;
    host->SetTime(now);
    host->SetInput(Flat(96, 60, 200));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const Probe probe = ReadProbe(host->ReadOutput());
    EXPECT_EQ(probe.echoSteps, c.echoSteps) << c.what;
    if (c.echoSteps[3] == 200) {
        EXPECT_EQ(probe.echoAge, (Rgba{0.0f, 0.0f, 0.0f, 0.0f})) << c.what;
    }
    if (c.reset) {
        EXPECT_EQ(probe.state[0], 3.0f) << c.what << ": only this frame's passes";
        EXPECT_EQ(probe.stateDt, 0.016666668f) << c.what;
    } else {
        EXPECT_EQ(probe.state[0], 33.0f) << c.what;
        EXPECT_EQ(probe.stateDt, std::clamp(static_cast<float>(c.jump), 0.004166667f, 0.06666667f)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryPasses, HostClockJumps,
                         ::testing::Values(JumpCase{"next frame", 1.0 / 60.0, {8, 1, 1, 1}, false},
                                           JumpCase{"a long frame", 0.5, {200, 8, 1, 1}, false},
                                           // Long enough to reset the state, not to drop the history.
                                           JumpCase{"a pause of 1.2 s", 1.2, {200, 8, 1, 1}, true},
                                           JumpCase{"a pause of 2 s", 2.0, {200, 200, 200, 200}, true},
                                           JumpCase{"time going back", -0.5, {200, 200, 200, 200}, true}),
                         fxtest::CaseNameOfWhat());

// Host times below zero are times like any other: the history and the state run on as usual.
TEST_F(MemoryPassTest, NegativeHostTimesKeepTheirHistory) {
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    for (int frame = 0; frame < 9; ++frame) {
        host->SetTime(-10.0 + frame / 60.0);
        host->SetInput(Flat(96, 60, frame + 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    }
    const Probe probe = ReadProbe(host->ReadOutput());
    EXPECT_EQ(probe.echoSteps, (std::vector<int>{8, 1, 1, 1})) << "captures on frames 0 and 7";
    EXPECT_EQ(probe.state[0], 27.0f) << "nine frames of three passes";
}

// ---------------------------------------------------------------------------------------------- state

// Three passes a frame: stateIter 0, 1, 2, each reading the previous one's result; the main pass sees the
// third. The state passes also read the pre-pass (the Gain it carries).
TEST_F(MemoryPassTest, StateIterationsRunInOrder) {
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    host->SetParameter("Gain", 0.75f);
    host->SetInput(Flat(96, 60, 1));
    for (int frame = 1; frame <= 3; ++frame) {
        host->SetTime(frame / 60.0);
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        const Picture out = host->ReadOutput();
        for (float x : {0.1f, 0.5f, 0.9f}) {
            const Probe probe = ReadProbe(out, x);
            EXPECT_EQ(probe.state,
                      (Rgba{3.0f * static_cast<float>(frame), 2.0f, 3.0f * static_cast<float>(frame), 0.75f}))
                << "frame " << frame << ", x " << x;
            EXPECT_EQ(probe.stateTexelX, 1.0f / 96.0f);
            EXPECT_EQ(probe.stateTexelY, 1.0f / 60.0f);
        }
    }
    fx::StatePasses& state = host->Effect().State();
    for (int slot = 0; slot < 2; ++slot) {
        const TextureInfo info = Describe(state.Target(slot).GetTextureId());
        EXPECT_EQ(info.format, GL_RGBA16F);
        EXPECT_EQ(info.width, 96);
        EXPECT_EQ(info.height, 60);
    }
}

// ------------------------------------------------------------------------------------------ pre-pass

// fxPre once per frame into its own texture: the main pass reads it per cell, with the texel size, and the
// pre program gets the host's parameters and the internal render size as its resolution.
TEST_F(MemoryPassTest, PrePassFeedsTheMainPass) {
    auto host = Instantiate(320, 180);
    ASSERT_TRUE(host->Ok());
    host->SetParameter("Gain", 0.25f);
    host->SetInput(Flat(320, 180, 1));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const Picture out = host->ReadOutput();
    for (float x : {0.02f, 0.5f, 0.97f}) {
        // The cell the pixel falls in: the pre-pass wrote its centre's uv.
        const int cell = static_cast<int>(x * 320.0f) * 64 / 320;
        const Probe probe = ReadProbe(out, x);
        EXPECT_FLOAT_EQ(probe.pre[0], (static_cast<float>(cell) + 0.5f) / 64.0f) << "x " << x;
        EXPECT_EQ(probe.pre[1], 0.25f) << "Gain";
        EXPECT_EQ(probe.pre[2], 320.0f / 4096.0f) << "resolution.x";
        EXPECT_EQ(probe.pre[3], 180.0f / 4096.0f) << "resolution.y";
        EXPECT_EQ(probe.preTexelX, 1.0f / 64.0f);
        EXPECT_EQ(probe.preTexelY, 1.0f / 64.0f);
    }

    // At half the render size the pre-pass sees that size as its resolution.
    host->SetParameter("Render_Scale", 3.0f);
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const Picture pre = fxtest::ReadTexture(host->Effect().Pre().Target().GetTextureId());
    ASSERT_EQ(pre.width, 64);
    EXPECT_EQ(pre.At(10, 20), (Rgba{10.5f / 64.0f, 0.25f, 160.0f / 4096.0f, 90.0f / 4096.0f}));
}

// A pre-pass target that cannot be made (a fixed size with no rows) skips the pass and leaves its uniforms
// unset; the frame goes on.
TEST_F(MemoryPassTest, NoPreUniformsWithoutItsTarget) {
    // Its own text, so that no other instance's program (and its uniform values) is shared.
    recipe.body = std::string(kProbeBody) + "// without a pre-pass target\n";
    recipe.preSettings = {0.5f, 1036800.0, 64, 0};
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    host->SetInput(Flat(96, 60, 1));
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        EXPECT_FALSE(host->Effect().Pre().HasResult());
        EXPECT_FALSE(host->Effect().Pre().Target().IsReady());
        const Probe probe = ReadProbe(host->ReadOutput());
        EXPECT_EQ(probe.preTexelX, 0.0f);
        EXPECT_EQ(probe.preTexelY, 0.0f);
    }
    EXPECT_TRUE(host->Effect().State().HasState()) << "the other services run";
}

// --------------------------------------------------------------------------------------------- sizes

struct SizeCase {
    const char* what;
    int width, height;
    float echoScale, stateScale;
    fx::PreSettings pre;
    int echoWidth, echoHeight, stateWidth, stateHeight, preWidth, preHeight;
    GLint preFormat;
};
class TargetSizes : public MemoryPassTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TargetSizes, SizesAndFormats) {
    const SizeCase& c = GetParam();
    recipe.echoScale = c.echoScale;
    recipe.stateScale = c.stateScale;
    recipe.preSettings = c.pre;
    recipe.stateIterations = 1;
    auto host = Instantiate(c.width, c.height);
    ASSERT_TRUE(host->Ok());
    host->SetInput(Flat(64, 36, 1));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    FXBase& effect = host->Effect();
    for (int slot = 0; slot < fx::EchoHistory::kSlots; ++slot) {
        const ffglex::RenderTarget& target = effect.Echo().Slot(slot);
        ASSERT_EQ(target.IsReady(), slot < 3) << c.what << ": slots for three frames only";
        if (slot == 3) continue;
        const TextureInfo info = Describe(target.GetTextureId());
        EXPECT_EQ(info.width, c.echoWidth) << c.what;
        EXPECT_EQ(info.height, c.echoHeight) << c.what;
        EXPECT_EQ(info.format, GL_RGBA8) << c.what;
    }
    for (int slot = 0; slot < 2; ++slot) {
        const TextureInfo info = Describe(effect.State().Target(slot).GetTextureId());
        EXPECT_EQ(info.width, c.stateWidth) << c.what;
        EXPECT_EQ(info.height, c.stateHeight) << c.what;
        EXPECT_EQ(info.format, GL_RGBA16F) << c.what;
    }
    const TextureInfo pre = Describe(effect.Pre().Target().GetTextureId());
    EXPECT_EQ(pre.width, c.preWidth) << c.what;
    EXPECT_EQ(pre.height, c.preHeight) << c.what;
    EXPECT_EQ(pre.format, c.preFormat) << c.what;
}

const fx::PreSettings kDefaultPre{};
INSTANTIATE_TEST_SUITE_P(
    MemoryPasses, TargetSizes,
    ::testing::Values(
        SizeCase{"1080p", 1920, 1080, 0.5f, 1.0f, kDefaultPre, 960, 540, 1920, 1080, 1280, 720, GL_RGBA16F},
        // 640 x 360 x 8 = 5120 x 2880 and x 6 = 3840 x 2160: both capped to 1920 x 1080 pixels.
        SizeCase{"capped", 640, 360, 8.0f, 6.0f, kDefaultPre, 1920, 1080, 1920, 1080, 640, 360, GL_RGBA16F},
        SizeCase{"fixed pre size", 320, 180, 0.5f, 1.0f, fx::PreSettings{0.5f, 1036800.0, 64, 64}, 160, 90,
                 320, 180, 64, 64, GL_RGBA32F}),
    fxtest::CaseNameOfWhat());

// Any viewport a host can make runs every memory pass: each target is at least 8 texels a side, and the
// frame leaves no GL error behind.
TEST_F(MemoryPassTest, ViewportsOfExtremeShapes) {
    struct Shape {
        int width, height;
        fx::TargetSize echo, state;
    };
    for (const Shape& shape : {Shape{1, 1, {8, 8}, {8, 8}}, Shape{4096, 16, {2048, 8}, {4096, 16}},
                               Shape{16, 2048, {8, 1024}, {16, 2048}}}) {
        auto host = Instantiate(shape.width, shape.height);
        ASSERT_TRUE(host->Ok());
        host->SetInput(Flat(std::min(shape.width, 64), std::min(shape.height, 64), 1));
        for (int frame = 0; frame < 2; ++frame) {
            host->SetTime(frame / 60.0);
            ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess) << shape.width << "x" << shape.height;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << shape.width << "x" << shape.height;
        EXPECT_TRUE(fxtest::IsValidPremultiplied(host->ReadOutput()));
        FXBase& effect = host->Effect();
        EXPECT_EQ((fx::TargetSize{effect.Echo().Width(), effect.Echo().Height()}), shape.echo);
        EXPECT_EQ((fx::TargetSize{effect.State().Width(), effect.State().Height()}), shape.state);
        EXPECT_TRUE(effect.Pre().HasResult());
    }
}

// A new viewport size makes new echo slots, filled with the current frame, and a new, cleared state.
TEST_F(MemoryPassTest, ResizeRefillsAndResets) {
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    for (int frame = 0; frame < 10; ++frame) {
        host->SetTime(frame / 60.0);
        host->SetInput(Flat(96, 60, frame + 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    }
    ASSERT_EQ(host->Resize(64, 36), ffgl::kSuccess);
    host->SetTime(10 / 60.0);
    host->SetInput(Flat(64, 36, 50));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const Probe probe = ReadProbe(host->ReadOutput());
    EXPECT_EQ(probe.echoSteps, (std::vector<int>{50, 50, 50, 50}));
    EXPECT_EQ(probe.state[0], 3.0f);
    EXPECT_EQ(host->Effect().Echo().Width(), 32);
    EXPECT_EQ(host->Effect().Echo().Height(), 18);
    EXPECT_EQ(host->Effect().State().Width(), 64);
    EXPECT_EQ(host->Effect().State().Height(), 36);
}

// --------------------------------------------------------------------------------------------- clamps

// Each eighth of the width returns one hard value from fxPre and fxState.
const char* const kClampBody = R"(
vec4 hardValue( vec2 uv )
{
    int k = int( uv.x * 8.0 );
    float v = 0.5;
    if( k == 0 ) v = uintBitsToFloat( 0x7fc00000u );  // NaN
    if( k == 1 ) v = uintBitsToFloat( 0x7f800000u );  // +inf
    if( k == 2 ) v = uintBitsToFloat( 0xff800000u );  // -inf
    if( k == 3 ) v = 1.0e30;
    if( k == 4 ) v = -1.0e30;
    if( k == 5 ) v = -5.0;
    if( k == 6 ) v = 70000.0;
    return vec4( v );
}
vec4 fxPre( vec2 uv ) { return hardValue( uv ); }
vec4 fxState( vec2 uv ) { return hardValue( uv ) + stateCell( uv ) * 0.0; }
void main() { fragColor = safePM( stateAt( i_uv / maxUV ) + preAt( i_uv / maxUV ) ); }
)";

// The largest half float at or below 65000.
constexpr float kHalf65000 = 64992.0f;

TEST_F(MemoryPassTest, ClampsKeepNonFiniteValuesOut) {
    recipe.body = kClampBody;
    recipe.echoCount = 0;
    recipe.preSettings = fx::PreSettings{};  // RGBA16F
    recipe.stateIterations = 2;              // the second pass reads what the first one stored
    auto host = Instantiate(64, 32);
    ASSERT_TRUE(host->Ok());
    host->SetInput(Flat(64, 32, 1));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    EXPECT_TRUE(fxtest::IsValidPremultiplied(host->ReadOutput()));
    const Picture pre = fxtest::ReadTexture(host->Effect().Pre().Target().GetTextureId());
    const Picture state = fxtest::ReadTexture(host->Effect().State().Newest().GetTextureId());
    ASSERT_EQ(pre.width, 64);
    ASSERT_EQ(state.width, 64);
    // A NaN may come out of the clamp as either bound (GLSL leaves min and max of a NaN to the driver):
    // anything finite within the clamp's range will do.
    const float anyBound = std::numeric_limits<float>::quiet_NaN();
    struct Expected {
        const char* what;
        float pre, state;
    };
    const Expected expected[8] = {{"NaN", anyBound, anyBound},       {"+inf", kHalf65000, kHalf65000},
                                  {"-inf", -kHalf65000, 0.0f},       {"1e30", kHalf65000, kHalf65000},
                                  {"-1e30", -kHalf65000, 0.0f},      {"-5", -5.0f, 0.0f},
                                  {"70000", kHalf65000, kHalf65000}, {"0.5", 0.5f, 0.5f}};
    for (int k = 0; k < 8; ++k) {
        const int x = k * 8 + 4;
        for (int c = 0; c < 4; ++c) {
            const float p = pre.At(x, 10)[c];
            const float s = state.At(x, 10)[c];
            if (std::isnan(expected[k].pre)) {
                EXPECT_TRUE(std::isfinite(p) && p >= -kHalf65000 && p <= kHalf65000) << "pre, NaN: " << p;
                EXPECT_TRUE(std::isfinite(s) && s >= 0.0f && s <= kHalf65000) << "state, NaN: " << s;
            } else {
                EXPECT_EQ(p, expected[k].pre) << "pre, " << expected[k].what;
                EXPECT_EQ(s, expected[k].state) << "state, " << expected[k].what;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------- lifecycle

// Clean releases every memory target and program; after a new initialisation the first frame refills the
// history and resets the state although the host clock ran on normally.
TEST_F(MemoryPassTest, CleanReleasesEverythingAndRestarts) {
    auto host = Instantiate(96, 60);
    ASSERT_TRUE(host->Ok());
    for (int frame = 0; frame < 10; ++frame) {
        host->SetTime(frame / 60.0);
        host->SetInput(Flat(96, 60, frame + 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    }
    FXBase& effect = host->Effect();
    const GLuint echoTexture = effect.Echo().Slot(0).GetTextureId();
    const GLuint preTexture = effect.Pre().Target().GetTextureId();
    const GLuint stateTexture = effect.State().Target(0).GetTextureId();
    effect.Clean();
    EXPECT_FALSE(glIsTexture(echoTexture));
    EXPECT_FALSE(glIsTexture(preTexture));
    EXPECT_FALSE(glIsTexture(stateTexture));
    EXPECT_EQ(effect.Echo().Width(), 0);
    EXPECT_EQ(effect.Echo().WriteIndex(), 0);
    EXPECT_EQ(effect.Pre().Width(), 0);
    EXPECT_EQ(effect.State().Width(), 0);

    ASSERT_EQ(effect.Init(), ffgl::kSuccess);
    host->SetTime(10 / 60.0);
    host->SetInput(Flat(96, 60, 77));
    ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
    const Probe probe = ReadProbe(host->ReadOutput());
    EXPECT_EQ(probe.echoSteps, (std::vector<int>{77, 77, 77, 77}));
    EXPECT_EQ(probe.state[0], 3.0f);
    EXPECT_EQ(probe.stateDt, 0.016666668f);
}

TEST_F(MemoryPassTest, DeinstantiationLeavesNoGlObjects) {
    const fxtest::GlObjects before = fxtest::LiveGlObjects();
    {
        auto host = Instantiate(96, 60);
        ASSERT_TRUE(host->Ok());
        host->SetInput(Flat(96, 60, 1));
        ASSERT_EQ(host->ProcessFrame(), ffgl::kSuccess);
        ASSERT_TRUE(host->Effect().Echo().HasFrames());
        ASSERT_TRUE(host->Effect().Pre().HasResult());
        ASSERT_TRUE(host->Effect().State().HasState());
    }
    EXPECT_TRUE(fxtest::LiveGlObjects() == before);
}

}  // namespace
