// The stabilised input read back after real frames: the alpha smoothing rule and its rate, the colour
// fill-in, the 8-bit copy, when the stage runs and the size of the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "tests/gl/SceneAnalysisSupport.h"

using fxtest::CaseName;
using fxtest::Picture;
using fxtest::Premultiplied;
using fxtest::Quantised8;
using fxtest::Rgba;
using fxtest::SteppedHost;

namespace {

// A 480 x 16 viewport keeps the field grid at 16 rows, so the fields (which run every frame) cost little.
// The stabilised copy has the input's size, not the viewport's: a small uniform input is enough.
constexpr int kViewW = 480;
constexpr int kViewH = 16;
constexpr int kInW = 32;
constexpr int kInH = 8;

// The 8-bit copy of a value is within half a step of it. A value the rule computes on the CPU may land on
// a rounding tie that the GPU, computing in its own order, rounds the other way: one step.
constexpr float kEightBit = 0.5f / 255.0f + 1e-5f;
constexpr float kOneStep = 1.0f / 255.0f + 1e-5f;

class InputStabilisationTest : public fxtest::SceneAnalysisTest {};

float Smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Per 1/60 s the alpha keeps 0.9 x Edge_Smooth of a small difference.
float Amin(float edgeSmooth, double fps) {
    return edgeSmooth > 0.001f ? static_cast<float>(1.0 - std::pow(0.9 * edgeSmooth, 60.0 / fps)) : 1.0f;
}

// The stabilisation of one texel on the CPU, as stored in 8 bits: c the input, p the previous copy.
Rgba StabilisedTexel(const Rgba& c, const Rgba& p, float amin, bool warm) {
    const float k = std::clamp(amin + Smoothstep(0.1f, 0.45f, std::fabs(c[3] - p[3])), 0.0f, 1.0f);
    const float as = warm ? p[3] * (1.0f - k) + c[3] * k : c[3];
    Rgba out{0, 0, 0, as};
    for (int i = 0; i < 3; ++i) {
        const float straight = c[3] > 0.02f ? c[i] / c[3] : (p[3] > 1e-3f ? p[i] / p[3] : 0.0f);
        out[i] = straight * as;
    }
    for (float& v : out) v = Quantised8(v);
    return out;
}

Rgba StabilisedCentre(const FXBase& effect) {
    const Picture copy = fxtest::ReadTexture(effect.Stabiliser().StabilisedTexture());
    return copy.At(copy.width / 2, copy.height / 2);
}

// Straight colour (0.6, 0.3, 0.9) at the given alpha everywhere.
Picture Uniform(float alpha) {
    return Picture(kInW, kInH, Premultiplied(0.6f, 0.3f, 0.9f, alpha));
}

struct AlphaCase {
    const char* name;
    double fps;
    float edgeSmooth;
    std::vector<float> alphas;  // one input alpha per frame; frames 1 and 2 are the warm-up
};

class AlphaSmoothing : public InputStabilisationTest, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(AlphaSmoothing, EveryFrameFollowsTheRule) {
    const AlphaCase& c = GetParam();
    SteppedHost stepped(kViewW, kViewH, c.fps);
    stepped.host.SetParameter("Scope", 1.0f);
    stepped.host.SetParameter("Edge_Smooth", c.edgeSmooth);
    const float amin = Amin(c.edgeSmooth, c.fps);
    Rgba previous{0, 0, 0, 0};
    for (size_t frame = 0; frame < c.alphas.size(); ++frame) {
        const Rgba input = Uniform(c.alphas[frame]).At(0, 0);
        ASSERT_TRUE(stepped.Frame(Uniform(c.alphas[frame])));
        ASSERT_TRUE(stepped.host.Effect().Stabiliser().RanThisFrame());
        const bool warm = frame >= 2;
        const Rgba got = StabilisedCentre(stepped.host.Effect());
        // Against the rule applied to the copy the GPU actually kept, so 8-bit rounding cannot accumulate.
        const Rgba expected = StabilisedTexel(input, previous, amin, warm);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], expected[i], kOneStep)
                << c.name << ", frame " << frame + 1 << ", channel " << i;
        // The two regimes stated plainly.
        const float change = std::fabs(input[3] - previous[3]);
        if (!warm || change >= 0.45f) {
            EXPECT_NEAR(got[3], input[3], kEightBit)
                << c.name << ", frame " << frame + 1 << ": taken at once";
        } else if (change <= 0.1f && change > 0.02f) {
            EXPECT_NEAR((got[3] - previous[3]) / (input[3] - previous[3]), amin, 1.5f / 255.0f / change)
                << c.name << ", frame " << frame + 1 << ": the share amin of a small change";
        }
        previous = got;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stabilisation, AlphaSmoothing,
    ::testing::Values(
        // Frame 2 jumps by 0.4 inside the warm-up: copied. Then steps of 0.1 or less, at three frame rates.
        AlphaCase{"small steps at 60 fps", 60.0, 0.8f, {0.9f, 0.5f, 0.6f, 0.52f, 0.52f, 0.52f, 0.45f}},
        AlphaCase{"small steps at 30 fps", 30.0, 0.8f, {0.9f, 0.5f, 0.6f, 0.52f, 0.52f, 0.52f, 0.45f}},
        AlphaCase{"small steps at 120 fps", 120.0, 0.8f, {0.9f, 0.5f, 0.6f, 0.52f, 0.52f, 0.52f, 0.45f}},
        AlphaCase{"Edge_Smooth 1", 60.0, 1.0f, {0.5f, 0.5f, 0.5f, 0.42f, 0.42f, 0.42f}},
        // 0.45 exactly, larger steps both ways, and a pixel that vanishes in one frame.
        AlphaCase{"large steps", 60.0, 1.0f, {0.2f, 0.2f, 0.2f, 0.65f, 0.2f, 1.0f, 0.0f, 0.55f}},
        // Between 0.1 and 0.45 the share grows from amin to 1.
        AlphaCase{"medium steps", 60.0, 1.0f, {0.3f, 0.3f, 0.3f, 0.5f, 0.8f, 0.5f}}),
    [](const auto& info) { return CaseName(info.param.name); });

// The same stretch of time at different frame rates leaves the same share of a small alpha change.
TEST_F(InputStabilisationTest, SmoothingTimeIsFrameRateIndependent) {
    const double seconds = 1.0 / 15.0;
    for (double fps : {60.0, 30.0}) {
        SteppedHost stepped(kViewW, kViewH, fps);
        stepped.host.SetParameter("Edge_Smooth", 0.8f);
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
        const int frames = static_cast<int>(std::lround(seconds * fps));
        for (int frame = 0; frame < frames; ++frame) ASSERT_TRUE(stepped.Frame(Uniform(0.8f)));
        const float left = (StabilisedCentre(stepped.host.Effect())[3] - 0.8f) / 0.1f;
        // 0.72^4 = 0.269 of the change remains; 8-bit rounding over a few frames moves it by up to about
        // 2 steps of 1/255 on a change of 0.1.
        EXPECT_NEAR(left, std::pow(0.72, 60.0 * seconds), 0.08) << fps << " fps";
    }
}

struct FillCase {
    const char* name;
    float previousAlpha;  // of straight colour A for three frames
    float alpha;          // of straight colour B in the fourth
    bool colourFromPrevious;
};

class ColourFillIn : public InputStabilisationTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ColourFillIn, WhereAlphaVanishedThePreviousColourLingers) {
    const FillCase& c = GetParam();
    const Rgba colourA{0.8f, 0.4f, 0.2f, 1.0f};
    const Rgba colourB{0.1f, 0.9f, 0.5f, 1.0f};
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Edge_Smooth", 1.0f);  // keeps 0.9 per frame: the alpha lingers
    const Picture before(kInW, kInH, Premultiplied(colourA[0], colourA[1], colourA[2], c.previousAlpha));
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(before));
    const Rgba previous = StabilisedCentre(stepped.host.Effect());
    const Picture after(kInW, kInH, Premultiplied(colourB[0], colourB[1], colourB[2], c.alpha));
    ASSERT_TRUE(stepped.Frame(after));
    const Rgba got = StabilisedCentre(stepped.host.Effect());

    const Rgba expected = StabilisedTexel(after.At(0, 0), previous, Amin(1.0f, 60.0), true);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], kOneStep) << c.name << ", channel " << i;
    if (got[3] > 0.05f) {
        // 8-bit colour divided by a small alpha: about half a step over the alpha.
        const float tolerance = 1.0f / 255.0f / got[3];
        const Rgba& straight = c.colourFromPrevious ? colourA : colourB;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i] / got[3], straight[i], tolerance) << c.name << ", straight channel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Stabilisation, ColourFillIn,
                         ::testing::Values(FillCase{"alpha gone", 0.3f, 0.0f, true},
                                           FillCase{"alpha at 0.015 with another colour", 0.3f, 0.015f, true},
                                           FillCase{"alpha at 0.03 keeps its own colour", 0.3f, 0.03f, false},
                                           FillCase{"from opaque: taken at once, nothing lingers", 1.0f, 0.0f,
                                                    true},
                                           FillCase{"nothing before: black", 0.0f, 0.01f, true}));

// An opaque input comes through as its 8-bit rounding, also when its colours change from frame to frame
// (only the alpha is smoothed).
TEST_F(InputStabilisationTest, OpaqueInputIsCopiedAtEightBits) {
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Edge_Smooth", 1.0f);
    for (int frame = 0; frame < 4; ++frame) {
        Picture input(kInW, kInH);
        for (int y = 0; y < kInH; ++y)
            for (int x = 0; x < kInW; ++x)
                input.Set(x, y,
                          {std::fmod(0.0123f * x + 0.31f * frame, 1.0f), 0.0371f * y + 0.05f,
                           std::fmod(0.7f + 0.013f * x * y + 0.2f * frame, 1.0f), 1.0f});
        ASSERT_TRUE(stepped.Frame(input));
        const Picture copy = fxtest::ReadTexture(stepped.host.Effect().Stabiliser().StabilisedTexture());
        EXPECT_TRUE(fxtest::PicturesMatch(copy, input, kEightBit, 0.25f / 255.0f,
                                          "opaque_copy_frame" + std::to_string(frame + 1)));
    }
}

struct StageCase {
    const char* name;
    float scope, edgeSmooth, motionMode, motion;
    bool runs;
};

class StageRuns : public InputStabilisationTest, public ::testing::WithParamInterface<StageCase> {};

// Whether the stage runs, and that the fields then read the 8-bit copy and otherwise the host's texture as
// it is: an opaque grey of 0.1 becomes 26/255 = 0.10196 in 8 bits, which the half-float luma of the mask
// field resolves (its step near 0.1 is 6e-5).
TEST_P(StageRuns, OnlyWhenDueAndTheFieldsReadItsResult) {
    const StageCase& c = GetParam();
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Scope", c.scope);
    stepped.host.SetParameter("Edge_Smooth", c.edgeSmooth);
    stepped.host.SetParameter("Motion_Mode", c.motionMode);
    stepped.host.SetParameter("Motion", c.motion);
    const Picture grey(kInW, kInH, {0.1f, 0.1f, 0.1f, 1.0f});
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(stepped.Frame(grey));
        EXPECT_EQ(stepped.host.Effect().Stabiliser().RanThisFrame(), c.runs)
            << c.name << ", frame " << frame + 1;
        const Picture field = fxtest::ReadTexture(stepped.host.Effect().MaskFieldTexture());
        EXPECT_NEAR(field.At(240, 8)[3], c.runs ? 26.0f / 255.0f : 0.1f, 3e-4f) << c.name << ": field luma";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stabilisation, StageRuns,
    ::testing::Values(StageCase{"person with Edge_Smooth", 1, 0.8f, 0, 1, true},
                      StageCase{"full frame ignores Edge_Smooth", 0, 0.8f, 0, 1, false},
                      StageCase{"person, Edge_Smooth 0", 1, 0.0f, 0, 1, false},
                      StageCase{"person, Edge_Smooth at the limit", 1, 0.001f, 0, 1, false},
                      StageCase{"person, Edge_Smooth above the limit", 1, 0.002f, 0, 1, true},
                      StageCase{"full frame with the reveal", 0, 0.8f, 1, 1, true},
                      StageCase{"reveal with Edge_Smooth 0", 1, 0.0f, 1, 1, true},
                      StageCase{"Motion 0 turns the reveal off", 0, 0.8f, 1, 0, false}),
    [](const auto& info) { return CaseName(info.param.name); });

// With the reveal on and Edge_Smooth off the stage runs without smoothing: a small alpha change is taken
// whole once the warm-up is over.
TEST_F(InputStabilisationTest, RevealWithoutEdgeSmoothCopiesUnsmoothed) {
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Edge_Smooth", 0.0f);
    stepped.host.SetParameter("Motion_Mode", 1.0f);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    ASSERT_TRUE(stepped.Frame(Uniform(0.85f)));
    EXPECT_NEAR(StabilisedCentre(stepped.host.Effect())[3], Quantised8(0.85f), kEightBit);
}

struct RestartCase {
    const char* name;
    int startWidth;  // of the input, 8 rows high
    // Applied before the fourth frame; may change the parameters or the input's size.
    void (*event)(SteppedHost& stepped, int& inputWidth);
    bool pauseOneFrame;  // a fourth frame with the stage off (Edge_Smooth 0) before the small change
    bool smoothed;       // whether the small change is smoothed (else copied: the warm-up restarted)
};

class StageRestart : public InputStabilisationTest, public ::testing::WithParamInterface<RestartCase> {};

// Three frames at alpha 0.9 with Edge_Smooth 0.8, an event, then alpha 0.82: smoothed it becomes
// 0.9 - 0.08 x 0.28, copied 0.82.
TEST_P(StageRestart, WarmUpRestartsOnlyWhenTheStageStartsOrItsCopiesAreRemade) {
    const RestartCase& c = GetParam();
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Scope", 1.0f);
    stepped.host.SetParameter("Edge_Smooth", 0.8f);
    int inputWidth = c.startWidth;
    const auto input = [&](float alpha) {
        return Picture(inputWidth, kInH, Premultiplied(0.6f, 0.3f, 0.9f, alpha));
    };
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(input(0.9f)));
    c.event(stepped, inputWidth);
    if (c.pauseOneFrame) {
        stepped.host.SetParameter("Edge_Smooth", 0.0f);
        ASSERT_TRUE(stepped.Frame(input(0.9f)));
        EXPECT_FALSE(stepped.host.Effect().Stabiliser().RanThisFrame());
        stepped.host.SetParameter("Edge_Smooth", 0.8f);
    }
    ASSERT_TRUE(stepped.Frame(input(0.82f)));
    const float expected = c.smoothed ? 0.9f - 0.08f * Amin(0.8f, 60.0) : 0.82f;
    EXPECT_NEAR(StabilisedCentre(stepped.host.Effect())[3], Quantised8(expected), kEightBit) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Stabilisation, StageRestart,
    ::testing::Values(
        RestartCase{"nothing happens", kInW, [](SteppedHost&, int&) {}, false, true},
        RestartCase{"the stage pauses for a frame", kInW, [](SteppedHost&, int&) {}, true, false},
        // Only the reveal's own warm-up restarts.
        RestartCase{"the reveal is turned on", kInW,
                    [](SteppedHost& stepped, int&) { stepped.host.SetParameter("Motion_Mode", 1.0f); }, false,
                    true},
        RestartCase{"the input size changes", kInW, [](SteppedHost&, int& width) { width = 40; }, false,
                    false},
        // 50% of the 480 x 16 viewport renders 240 x 16 (each side at least 16): that caps a 400-wide copy
        // and leaves a 32-wide one as it is.
        RestartCase{"a render scale that shrinks the copy", 400,
                    [](SteppedHost& stepped, int&) { stepped.host.SetParameter("Render_Scale", 3.0f); },
                    false, false},
        RestartCase{"a render scale that leaves its size", kInW,
                    [](SteppedHost& stepped, int&) { stepped.host.SetParameter("Render_Scale", 3.0f); },
                    false, true}),
    [](const auto& info) { return CaseName(info.param.name); });

// The reveal turned on while the stabilisation runs: its warm-up starts (two frames without raw motion),
// the stabilisation's does not.
TEST_F(InputStabilisationTest, RevealTurnedOnRestartsOnlyItsOwnWarmUp) {
    SteppedHost stepped(kViewW, kViewH);
    stepped.host.SetParameter("Edge_Smooth", 0.8f);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    EXPECT_FALSE(stepped.host.Effect().Stabiliser().HasReveal());
    stepped.host.SetParameter("Motion_Mode", 1.0f);
    ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    const fx::InputStabiliser& stabiliser = stepped.host.Effect().Stabiliser();
    ASSERT_TRUE(stabiliser.HasReveal());
    EXPECT_EQ(stabiliser.RevealWarmUpCounter(), 1) << "restarted at 2 and one frame run";
    ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    EXPECT_EQ(stabiliser.RevealWarmUpCounter(), 0);
    stepped.host.SetParameter("Motion_Mode", 0.0f);
    ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    stepped.host.SetParameter("Motion_Mode", 1.0f);
    ASSERT_TRUE(stepped.Frame(Uniform(0.9f)));
    EXPECT_EQ(stabiliser.RevealWarmUpCounter(), 1) << "off for a frame and on again: restarted";
}

struct LayoutCase {
    const char* name;
    float renderScale;  // option value: 1 Full, 3 50%
    int border;         // pixels along the picture's edges left out of the comparison
    double maxTolerance, meanTolerance;
};

class StabilisedLayout : public InputStabilisationTest, public ::testing::WithParamInterface<LayoutCase> {};

// The copy spans the whole allocated input texture, so the frame goes on addressing it with the host's
// maxUV. A 200 x 100 picture in a 256 x 128 texture (the rest opaque white), shown through the effect
// with Mix 0 (the input at the effect's coordinate): the output is the picture.
TEST_P(StabilisedLayout, TheFrameReadsThePictureThroughTheHostsMaxUV) {
    const LayoutCase& c = GetParam();
    SteppedHost stepped(200, 100);
    stepped.host.SetParameter("Render_Scale", c.renderScale);
    stepped.host.SetParameter("Mix", 0.0f);
    stepped.host.SetParameter("Edge_Smooth", 0.8f);
    Picture picture(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) picture.Set(x, y, {0.2f + 0.003f * x, 0.1f + 0.006f * y, 0.5f, 1.0f});
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(picture, 256, 128));
    ASSERT_TRUE(stepped.host.Effect().Stabiliser().RanThisFrame());
    const Picture out = stepped.host.ReadOutput();
    Picture gotInside(200 - 2 * c.border, 100 - 2 * c.border), expectedInside = gotInside;
    for (int y = c.border; y < 100 - c.border; ++y)
        for (int x = c.border; x < 200 - c.border; ++x) {
            gotInside.Set(x - c.border, y - c.border, out.At(x, y));
            expectedInside.Set(x - c.border, y - c.border, picture.At(x, y));
        }
    EXPECT_TRUE(fxtest::PicturesMatch(gotInside, expectedInside, c.maxTolerance, c.meanTolerance,
                                      std::string("layout_") + CaseName(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Stabilisation, StabilisedLayout,
                         ::testing::Values(
                             // Full size: the 8-bit copy, sampled at its texel centres.
                             LayoutCase{"full", 1, 0, kEightBit, 0.3 / 255.0},
                             // 50%: the copy is capped at 100 x 50 for the whole 256 x 128 texture and the
                             // 8-bit render target is enlarged again; both resamplings are linear, so a
                             // linear ramp survives them (up to 8-bit rounding twice), except within a few
                             // pixels of the edge, where the white beyond the picture bleeds in.
                             LayoutCase{"half", 3, 4, 2.5 / 255.0, 1.0 / 255.0}),
                         [](const auto& info) { return CaseName(info.param.name); });

struct SizeCase {
    const char* name;
    int viewW, viewH;
    int pictureW, pictureH, hardwareW, hardwareH;
    float renderScale;  // option value: 1 Full, 2 75%, 3 50%
    int expectedW, expectedH;
};

class StabilisedSize : public InputStabilisationTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StabilisedSize, InputHardwareSizeCappedByTheRenderSize) {
    const SizeCase& c = GetParam();
    SteppedHost stepped(c.viewW, c.viewH);
    stepped.host.SetParameter("Render_Scale", c.renderScale);
    ASSERT_TRUE(
        stepped.Frame(Picture(c.pictureW, c.pictureH, {0.5f, 0.5f, 0.5f, 1.0f}), c.hardwareW, c.hardwareH));
    const fx::InputStabiliser& stabiliser = stepped.host.Effect().Stabiliser();
    ASSERT_TRUE(stabiliser.RanThisFrame());
    EXPECT_EQ(stabiliser.Width(), c.expectedW) << c.name;
    EXPECT_EQ(stabiliser.Height(), c.expectedH) << c.name;
    const Picture copy = fxtest::ReadTexture(stabiliser.StabilisedTexture());
    EXPECT_EQ(copy.width, c.expectedW) << c.name;
    EXPECT_EQ(copy.height, c.expectedH) << c.name;
    EXPECT_TRUE(fxtest::IsValidPremultiplied(stepped.host.ReadOutput()));
}

INSTANTIATE_TEST_SUITE_P(
    Stabilisation, StabilisedSize,
    ::testing::Values(SizeCase{"full", 320, 180, 320, 180, 0, 0, 1, 320, 180},
                      SizeCase{"50% of a matching input", 320, 180, 320, 180, 0, 0, 3, 160, 90},
                      SizeCase{"75% of a matching input", 320, 180, 320, 180, 0, 0, 2, 240, 135},
                      SizeCase{"full keeps the hardware size", 320, 180, 200, 100, 256, 128, 1, 256, 128},
                      SizeCase{"50% caps each side", 320, 180, 200, 100, 256, 128, 3, 160, 90},
                      SizeCase{"a smaller input is not enlarged", 320, 180, 100, 60, 0, 0, 3, 100, 60}),
    [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
