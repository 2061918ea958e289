// The motion field and the reveal read back after real frames: warm-up, threshold, history decay and
// spreading; which changes reveal, and what the output shows where nothing moved.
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
using fxtest::Rgba;
using fxtest::SteppedHost;

namespace {

// A 480 x 16 viewport and input: the field grid is 480 x 16 too, one input pixel per field texel, so the
// field's four taps (a quarter texel off the centre) all read the one pixel under it.
constexpr int kW = 480;
constexpr int kH = 16;

class MotionRevealTest : public fxtest::SceneAnalysisTest {};

Picture Grey(float v) {
    return Picture(kW, kH, {v, v, v, 1.0f});
}

Picture MotionField(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().MotionFieldTexture());
}

// Full Frame without the reveal: no stabilised copy, so the motion field reads the host's float input.
// Nothing in the frame reads the field then, so the test asks for it to run.
void MotionOnly(SteppedHost& stepped) {
    stepped.host.Effect().KeepMotionField(true);
    stepped.host.SetParameter("Scope", 0.0f);
    stepped.host.SetParameter("Motion_Mode", 0.0f);
}

TEST_F(MotionRevealTest, StillPictureGivesNoMotionFromTheFirstFrame) {
    SteppedHost stepped(kW, kH);
    MotionOnly(stepped);
    stepped.host.SetParameter("Motion_Sens", 1.0f);  // the lowest threshold
    Picture busy(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            busy.Set(
                x, y,
                {0.5f + 0.5f * std::sin(0.37f * x), 0.5f + 0.4f * std::cos(0.9f * y), (x % 7) / 7.0f, 1.0f});
    for (int frame = 1; frame <= 5; ++frame) {
        ASSERT_TRUE(stepped.Frame(busy));
        const Picture field = MotionField(stepped);
        // Frame 1 compares with the cleared reference, which the warm-up holds back.
        EXPECT_EQ(fxtest::MaxAbs(field, 0, 2), 0.0f) << "frame " << frame;
        const Rgba pixel = busy.At(100, 5);
        EXPECT_NEAR(field.At(100, 5)[2], 0.299f * pixel[0] + 0.587f * pixel[1] + 0.114f * pixel[2], 1e-3f)
            << "the reference luma, stored in half floats";
    }
}

struct ThresholdCase {
    float sensitivity;
};

class MotionThreshold : public MotionRevealTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Ten stripes of 48 pixels change luma by known amounts, up from 0.5 and down from it: at or below the
// threshold nothing, at 2.5 x threshold + 0.02 or more full motion, half way the middle of the smoothstep.
TEST_P(MotionThreshold, RawMotionOfALumaChange) {
    const float sens = GetParam().sensitivity;
    const float thr = 0.14f * (1.0f - sens) + 0.012f * sens;
    const float full = 2.5f * thr + 0.02f;
    struct Stripe {
        float change, raw, tolerance;
    };
    // 0.5 is exact in half floats, so the stored reference is exact. Half way the smoothstep is steepest
    // (1.5 / (full - thr), at most 40 per unit at sensitivity 1): float rounding of the luma costs < 0.01.
    const Stripe stripes[5] = {{0.5f * thr, 0.0f, 1e-6f},
                               {thr, 0.0f, 1e-3f},
                               {0.5f * (thr + full), 0.5f, 0.01f},
                               {full, 1.0f, 1e-3f},
                               {full + 0.05f, 1.0f, 1e-6f}};
    SteppedHost stepped(kW, kH);
    MotionOnly(stepped);
    stepped.host.SetParameter("Motion_Sens", sens);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Grey(0.5f)));
    Picture changed(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Stripe& s = stripes[(x / 48) % 5];
            const float v = 0.5f + (x < 240 ? s.change : -s.change);
            changed.Set(x, y, {v, v, v, 1.0f});
        }
    ASSERT_TRUE(stepped.Frame(changed));
    const Picture field = MotionField(stepped);
    for (int k = 0; k < 10; ++k) {
        const Stripe& s = stripes[k % 5];
        const Rgba t = field.At(48 * k + 24, kH / 2);
        EXPECT_NEAR(t[1], s.raw, s.tolerance) << "sensitivity " << sens << ", change " << (k < 5 ? "+" : "-")
                                              << s.change << " (threshold " << thr << ")";
        EXPECT_NEAR(t[0], s.raw, s.tolerance) << "the history starts from the raw motion";
        EXPECT_EQ(t[3], 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Motion, MotionThreshold,
                         ::testing::Values(ThresholdCase{0.0f}, ThresholdCase{0.6f}, ThresholdCase{1.0f}),
                         [](const auto& info) { return "sens" + std::to_string(info.index); });

struct DecayCase {
    const char* name;
    float motionDecay;
    double fps;
    double keptPerFrame;
};

class HistoryDecay : public MotionRevealTest, public ::testing::WithParamInterface<DecayCase> {};

// The whole picture changes once, then holds still: a uniform history, so the spreading averages equal
// values and only the decay shows.
TEST_P(HistoryDecay, FadesAtTheFrameRateIndependentRate) {
    const DecayCase& c = GetParam();
    SteppedHost stepped(kW, kH, c.fps);
    MotionOnly(stepped);
    stepped.host.SetParameter("Motion_Decay", c.motionDecay);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Grey(0.2f)));
    ASSERT_TRUE(stepped.Frame(Grey(0.8f)));
    EXPECT_NEAR(MotionField(stepped).At(240, 8)[0], 1.0f, 1e-3f);
    double expected = 1.0;
    for (int frame = 1; frame <= 4; ++frame) {
        ASSERT_TRUE(stepped.Frame(Grey(0.8f)));
        expected *= c.keptPerFrame;
        const Picture field = MotionField(stepped);
        // Half-float storage: relative 5e-4 per frame.
        EXPECT_NEAR(field.At(240, 8)[0], expected, 2e-3) << c.name << ", still frame " << frame;
        EXPECT_NEAR(field.At(2, 1)[0], expected, 2e-3) << c.name << ", near the corner";
        EXPECT_EQ(field.At(240, 8)[1], 0.0f) << "no raw motion while still";
    }
}

INSTANTIATE_TEST_SUITE_P(Motion, HistoryDecay,
                         ::testing::Values(DecayCase{"0.92 at 60 fps", 0.92f, 60.0, 0.92},
                                           DecayCase{"0.92 at 30 fps", 0.92f, 30.0, 0.92 * 0.92},
                                           DecayCase{"0.8 at 120 fps", 0.8f, 120.0, std::sqrt(0.8)},
                                           DecayCase{"0.5 at 60 fps", 0.5f, 60.0, 0.5},
                                           DecayCase{"above range clamps to 0.999", 1.5f, 60.0, 0.999},
                                           DecayCase{"below range clamps to 0", -0.3f, 60.0, 0.0}),
                         [](const auto& info) { return CaseName(info.param.name); });

// A single changed column: the next still frame keeps half of its history and gives each direct neighbour
// an eighth (the mean of four neighbours, half weighted), and reaches no further.
TEST_F(MotionRevealTest, HistorySpreadsOneTexelPerFrame) {
    SteppedHost stepped(kW, kH);
    MotionOnly(stepped);
    stepped.host.SetParameter("Motion_Decay", 0.92f);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Grey(0.2f)));
    Picture changed = Grey(0.2f);
    for (int y = 0; y < kH; ++y) changed.Set(240, y, {0.8f, 0.8f, 0.8f, 1.0f});
    ASSERT_TRUE(stepped.Frame(changed));
    Picture field = MotionField(stepped);
    EXPECT_NEAR(field.At(240, 8)[0], 1.0f, 1e-3f);
    EXPECT_EQ(field.At(239, 8)[0], 0.0f);
    EXPECT_EQ(field.At(241, 8)[0], 0.0f);
    ASSERT_TRUE(stepped.Frame(changed));
    field = MotionField(stepped);
    // A whole column: of the centre's four neighbours the two in the column carry history too.
    EXPECT_NEAR(field.At(240, 8)[0], (0.5 + 0.5 * 0.5) * 0.92, 2e-3);
    EXPECT_NEAR(field.At(241, 8)[0], 0.5 * 0.25 * 0.92, 2e-3);
    EXPECT_NEAR(field.At(239, 8)[0], 0.5 * 0.25 * 0.92, 2e-3);
    // The field targets filter linearly: a tap computed a hair off its texel centre picks up a trace (about
    // 1e-5) of the texel beside it, far below the eighth a direct neighbour gets.
    EXPECT_LT(field.At(242, 8)[0], 1e-4f);
    EXPECT_LT(field.At(238, 8)[0], 1e-4f);
}

// The input's picture fills only part of its texture (the rest opaque white): the motion field reads the
// picture through maxUV, up to its last row and column.
TEST_F(MotionRevealTest, ReferenceLumaComesFromThePictureOnly) {
    SteppedHost stepped(kW, kH);
    MotionOnly(stepped);
    ASSERT_TRUE(stepped.Frame(Grey(0.3f), 512, 32));
    const Picture field = MotionField(stepped);
    for (int x : {0, 240, kW - 1})
        for (int y : {0, kH - 1}) EXPECT_NEAR(field.At(x, y)[2], 0.3f, 1e-3f) << "texel " << x << ", " << y;
}

// ---------------------------------------------------------------- reveal

struct RevealCase {
    const char* name;
    float sensitivity, edgeSmooth;
    Rgba before, after;                   // premultiplied
    std::vector<int> changedX, changedY;  // the changed pixels are every (x, y) of these
    int probeX, probeY;
    float raw;  // expected raw reveal at the probe
};

Picture RevealPicture(const RevealCase& c, bool changed) {
    Picture picture(kW, kH, c.before);
    if (changed)
        for (int x : c.changedX)
            for (int y : c.changedY) picture.Set(x, y, c.after);
    return picture;
}

void RevealOn(SteppedHost& stepped) {
    stepped.host.SetParameter("Motion_Mode", 1.0f);
    stepped.host.SetParameter("Motion", 1.0f);
}

class RevealShapes : public MotionRevealTest, public ::testing::WithParamInterface<RevealCase> {};

// n of the nine taps changed gives smoothstep(2.5, 5, n): 0 up to 2, 0.104 for 3, 0.648 for 4, 1 from 5.
TEST_P(RevealShapes, ChangedNeighbourhoodsReveal) {
    const RevealCase& c = GetParam();
    SteppedHost stepped(kW, kH);
    RevealOn(stepped);
    stepped.host.SetParameter("Motion_Sens", c.sensitivity);
    stepped.host.SetParameter("Edge_Smooth", c.edgeSmooth);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(stepped.Frame(RevealPicture(c, false)));
        ASSERT_TRUE(stepped.host.Effect().Stabiliser().HasReveal());
        EXPECT_EQ(
            fxtest::MaxAbs(fxtest::ReadTexture(stepped.host.Effect().Stabiliser().RevealTexture()), 0, 2),
            0.0f)
            << c.name << ": still, frame " << frame + 1;
    }
    ASSERT_TRUE(stepped.Frame(RevealPicture(c, true)));
    const Picture reveal = fxtest::ReadTexture(stepped.host.Effect().Stabiliser().RevealTexture());
    ASSERT_EQ(reveal.width, kW);
    // 8-bit storage.
    EXPECT_NEAR(reveal.At(c.probeX, c.probeY)[1], c.raw, 1.0f / 255.0f) << c.name << ": raw";
    EXPECT_NEAR(reveal.At(c.probeX, c.probeY)[0], c.raw, 1.0f / 255.0f) << c.name << ": history";
    if (c.raw == 0.0f) {
        EXPECT_EQ(fxtest::MaxAbs(reveal, 0, 2), 0.0f) << c.name << ": nowhere";
    }
}

const Rgba kDark{0.2f, 0.2f, 0.2f, 1.0f};
const Rgba kLight{0.8f, 0.8f, 0.8f, 1.0f};
const Rgba kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Rgba kBlackAt08{0.0f, 0.0f, 0.0f, 0.8f};
const Rgba kBlackAt085{0.0f, 0.0f, 0.0f, 0.85f};

INSTANTIATE_TEST_SUITE_P(
    Reveal, RevealShapes,
    ::testing::Values(
        RevealCase{"one pixel", 0.6f, 0.8f, kDark, kLight, {100}, {8}, 100, 8, 0.0f},
        RevealCase{"two pixels", 0.6f, 0.8f, kDark, kLight, {100, 101}, {8}, 100, 8, 0.0f},
        RevealCase{"row of three", 0.6f, 0.8f, kDark, kLight, {99, 100, 101}, {8}, 100, 8, 0.104f},
        RevealCase{"2x2 block", 0.6f, 0.8f, kDark, kLight, {100, 101}, {8, 9}, 100, 8, 0.648f},
        RevealCase{"3x3 block centre", 0.6f, 0.8f, kDark, kLight, {99, 100, 101}, {7, 8, 9}, 100, 8, 1.0f},
        RevealCase{"3x3 block corner", 0.6f, 0.8f, kDark, kLight, {99, 100, 101}, {7, 8, 9}, 99, 7, 0.648f},
        RevealCase{
            "3x3 block at sensitivity 0", 0.0f, 0.8f, kDark, kLight, {99, 100, 101}, {7, 8, 9}, 100, 8, 1.0f},
        // Alpha only (black, so no luma change): 0.8 x 0.2 = 0.16 reaches the highest threshold
        // 0.14; 0.8 x 0.149 does not. Edge_Smooth 0 keeps the stabilisation from spreading the
        // change over frames.
        RevealCase{"alpha 1 to 0.8", 0.0f, 0.0f, kBlack, kBlackAt08, {99, 100, 101}, {7, 8, 9}, 100, 8, 1.0f},
        RevealCase{
            "alpha 1 to 0.85", 0.0f, 0.0f, kBlack, kBlackAt085, {99, 100, 101}, {7, 8, 9}, 100, 8, 0.0f}),
    [](const auto& info) { return CaseName(info.param.name); });

// An opaque gradient, different in every channel.
Picture Gradient() {
    Picture picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            picture.Set(
                x, y,
                {static_cast<float>(x) / kW, 0.2f + 0.04f * y, 0.5f + 0.4f * std::sin(0.05f * x), 1.0f});
    return picture;
}

// Where nothing moved the output is the frame's input, the stabilised 8-bit copy: within half a step of the
// host's picture. With the reveal off the dots cover it, so the comparison can tell.
TEST_F(MotionRevealTest, StillPictureShowsTheInputWithMotionOne) {
    for (float motionMode : {1.0f, 0.0f}) {
        SteppedHost stepped(kW, kH);
        stepped.host.SetParameter("Motion_Mode", motionMode);
        stepped.host.SetParameter("Motion", 1.0f);
        for (int frame = 1; frame <= 4; ++frame) {
            ASSERT_TRUE(stepped.Frame(Gradient()));
            const Picture out = stepped.host.ReadOutput();
            EXPECT_TRUE(fxtest::IsValidPremultiplied(out));
            if (motionMode > 0.5f) {
                EXPECT_TRUE(fxtest::PicturesMatch(out, Gradient(), 0.5 / 255.0 + 1e-5, 0.25 / 255.0,
                                                  "still_frame" + std::to_string(frame)));
            } else {
                EXPECT_GT(fxtest::MaxDifference(out, Gradient()), 0.05f)
                    << "the effect shows everywhere without the reveal, frame " << frame;
            }
        }
    }
}

// A block that changes shows the effect inside once revealed; far from it the input stays.
TEST_F(MotionRevealTest, MovingBlockShowsTheEffectOnlyThere) {
    SteppedHost stepped(kW, kH);
    RevealOn(stepped);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(stepped.Frame(Gradient()));
    Picture changed = Gradient();
    for (int y = 0; y < kH; ++y)
        for (int x = 200; x < 260; ++x) changed.Set(x, y, {0.9f, 0.1f, 0.6f, 1.0f});
    ASSERT_TRUE(stepped.Frame(changed));
    const Picture out = stepped.host.ReadOutput();
    float insideDifference = 0.0f;
    float outsideDifference = 0.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgba o = out.At(x, y);
            const Rgba in = changed.At(x, y);
            float d = 0.0f;
            for (int i = 0; i < 4; ++i) d = std::max(d, std::fabs(o[i] - in[i]));
            // The reveal reaches a pixel beyond the block (whose 3 x 3 neighbourhoods see it change).
            if (x >= 204 && x < 256 && y >= 4 && y < 12) insideDifference = std::max(insideDifference, d);
            if (x < 180 || x >= 280) outsideDifference = std::max(outsideDifference, d);
        }
    EXPECT_GT(insideDifference, 0.1f) << "the effect shows where the picture moved";
    EXPECT_LE(outsideDifference, 0.5f / 255.0f + 1e-5f) << "the input shows where it did not";
}

float Luma(const Rgba& c) {
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

float Smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// One reveal frame on the CPU: cur and prev the stabilised copies, hist the previous reveal (its r).
Picture RevealOnTheCpu(const Picture& cur, const Picture& prev, const Picture& hist, float thr, float decay,
                       bool warm) {
    const auto at = [](const Picture& p, int x, int y) {
        return p.At(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));  // clamp to edge
    };
    Picture out(cur.width, cur.height);
    for (int y = 0; y < cur.height; ++y)
        for (int x = 0; x < cur.width; ++x) {
            int n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const Rgba c = at(cur, x + i, y + j);
                    const Rgba q = at(prev, x + i, y + j);
                    n += std::max(std::fabs(Luma(c) - Luma(q)), 0.8f * std::fabs(c[3] - q[3])) >= thr ? 1 : 0;
                }
            const float raw = warm ? Smoothstep(2.5f, 5.0f, static_cast<float>(n)) : 0.0f;
            const float hb =
                0.5f * at(hist, x, y)[0] + 0.125f * (at(hist, x + 2, y)[0] + at(hist, x - 2, y)[0] +
                                                     at(hist, x, y + 2)[0] + at(hist, x, y - 2)[0]);
            out.Set(x, y, {std::max(raw, hb * decay), raw, 0.0f, 1.0f});
        }
    return out;
}

// Frame after frame, the whole reveal texture against its rule computed from the stabilised copies the GPU
// kept: blocks that appear, move and stand still, so raw motion, history, spreading and decay all show.
TEST_F(MotionRevealTest, RevealFollowsItsRuleFrameByFrame) {
    SteppedHost stepped(kW, kH, 30.0);
    RevealOn(stepped);
    stepped.host.SetParameter("Motion_Decay", 0.9f);
    const float thr = 0.14f - 0.11f * 0.6f;
    const float decay = std::pow(0.9f, 2.0f);  // 30 fps: two sixtieths a frame
    Picture previousCopy(kW, kH);
    Picture history(kW, kH);
    for (int frame = 1; frame <= 8; ++frame) {
        Picture input = Gradient();
        // A 5 x 5 block from frame 4, moving 3 pixels a frame until frame 6, then still; a lone pixel in
        // frame 5 only.
        const int blockX = 100 + 3 * std::clamp(frame - 4, 0, 2);
        if (frame >= 4)
            for (int y = 5; y < 10; ++y)
                for (int x = blockX; x < blockX + 5; ++x) input.Set(x, y, {0.95f, 0.95f, 0.1f, 1.0f});
        if (frame == 5) input.Set(300, 8, {0.0f, 0.0f, 0.0f, 1.0f});
        ASSERT_TRUE(stepped.Frame(input));
        const fx::InputStabiliser& stabiliser = stepped.host.Effect().Stabiliser();
        const Picture copy = fxtest::ReadTexture(stabiliser.StabilisedTexture());
        const Picture reveal = fxtest::ReadTexture(stabiliser.RevealTexture());
        // The history is empty until the block appears in frame 4, by when the step is 1/30 s.
        const Picture expected = RevealOnTheCpu(copy, previousCopy, history, thr, decay, frame >= 3);
        // 8-bit storage of the reveal; the history read back is itself rounded, as the GPU read it.
        EXPECT_TRUE(fxtest::PicturesMatch(reveal, expected, 1.0 / 255.0 + 1e-5, 0.1 / 255.0,
                                          "reveal_frame" + std::to_string(frame)));
        if (frame == 4) {
            EXPECT_GT(reveal.At(102, 7)[0], 0.99f) << "the block's centre reveals";
        }
        if (frame == 5) {
            EXPECT_EQ(reveal.At(300, 8)[1], 0.0f) << "the lone pixel does not";
        }
        previousCopy = copy;
        history = reveal;
    }
}

struct MixCase {
    const char* name;
    float motion;
    float inputShare;  // of the still picture's output
};

class RevealMix : public MotionRevealTest, public ::testing::WithParamInterface<MixCase> {};

// A still picture: the reveal is 0 everywhere, so the output is mix(effect, input, Motion). The dots hold
// still with Jitter 0, so the effect alone (Motion_Mode "No Motion") is the same picture frame to frame.
TEST_P(RevealMix, MotionSetsHowFarStillPartsFallBackToTheInput) {
    const MixCase& c = GetParam();
    Picture outputs[2];
    for (int run = 0; run < 2; ++run) {
        SteppedHost stepped(kW, kH);
        stepped.host.SetParameter("Jitter", 0.0f);
        stepped.host.SetParameter("Motion_Mode", run == 0 ? 1.0f : 0.0f);
        stepped.host.SetParameter("Motion", c.motion);
        for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(stepped.Frame(Gradient()));
        outputs[run] = stepped.host.ReadOutput();
    }
    const Picture input8 = fxtest::Quantised8(Gradient());  // the stabilised copy the effect reads
    Picture expected(kW, kH);
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        expected.pixels[i] = c.inputShare * input8.pixels[i] + (1.0f - c.inputShare) * outputs[1].pixels[i];
    // Float output; the 8-bit copy may round a tie the other way than the CPU (a full step on its share).
    EXPECT_TRUE(fxtest::PicturesMatch(outputs[0], expected, c.inputShare / 255.0 + 1e-5, 0.1 / 255.0,
                                      std::string("mix_") + std::to_string(c.motion)))
        << c.name;
    EXPECT_GT(fxtest::MaxDifference(outputs[1], input8), 0.05f) << "the effect differs from the input";
}

INSTANTIATE_TEST_SUITE_P(Reveal, RevealMix,
                         ::testing::Values(MixCase{"Motion 1: the input", 1.0f, 1.0f},
                                           MixCase{"Motion 0.5: half way", 0.5f, 0.5f},
                                           MixCase{"Motion 0.25", 0.25f, 0.25f},
                                           MixCase{"Motion 0.001: the reveal is off", 0.001f, 0.0f},
                                           MixCase{"Motion 0: the effect", 0.0f, 0.0f}),
                         [](const auto& info) { return "motion" + std::to_string(info.index); });

}  // namespace
