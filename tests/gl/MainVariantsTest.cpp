// The main program specialised to the frame's switches: every variant draws the frames the general program
// draws, the variants a switch next to the starting values needs are compiled before the first frame, and
// the motion field runs only on frames that read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/FXBase.h"
#include "framework/MainVariants.h"
#include "tests/gl/SceneAnalysisSupport.h"

using fxtest::Picture;
using fxtest::SteppedHost;

namespace {

class MainVariantsTest : public fxtest::SceneAnalysisTest {};

// A textured disc over transparency that moves and changes speed, so the inertia, the motion reveal and
// the relief all have something to show.
Picture MovingDisc(int w, int h, int frame) {
    Picture picture(w, h);
    const float cx = 0.3f * w + 2.0f * frame * frame * w / 160.0f, cy = 0.5f * h, radius = 0.35f * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float a = std::clamp((radius - d) / 2.0f + 0.5f, 0.0f, 1.0f);
            const float v = 0.5f + 0.4f * std::sin(0.7f * (x - cx)) * std::cos(0.5f * y);
            picture.Set(x, y, {v * a, 0.6f * a, (1.0f - v) * a, a});
        }
    return picture;
}

using Settings = std::vector<std::pair<const char*, float>>;

struct VariantCase {
    const char* name;
    Settings settings;
    int width = 160;
    int height = 90;
};

std::string NameOf(const ::testing::TestParamInfo<VariantCase>& info) {
    return info.param.name;
}

class SwitchSettings : public MainVariantsTest, public ::testing::WithParamInterface<VariantCase> {};

// Two instances side by side on the same frames: one draws with the general program only, the other with
// the variant its values pick. The host's framebuffer holds floats, so "the same" means bit for bit.
TEST_P(SwitchSettings, DrawTheFramesOfTheGeneralProgram) {
    const VariantCase& c = GetParam();
    SteppedHost general(c.width, c.height);
    SteppedHost specialised(c.width, c.height);
    ASSERT_TRUE(general.host.Ok());
    ASSERT_TRUE(specialised.host.Ok());
    general.host.Effect().UseMainVariants(false);
    for (const auto& [name, value] : c.settings) {
        general.host.SetParameter(name, value);
        specialised.host.SetParameter(name, value);
    }
    for (int frame = 0; frame < 5; ++frame) {
        const Picture input = MovingDisc(c.width, c.height, frame);
        ASSERT_TRUE(general.Frame(input));
        ASSERT_TRUE(specialised.Frame(input));
        const GLuint generalProgram = general.host.Effect().LastMainProgram();
        EXPECT_NE(specialised.host.Effect().LastMainProgram(), generalProgram)
            << "frame " << frame << ": drawn with a variant";
        const Picture expected = general.host.ReadOutput();
        const Picture got = specialised.host.ReadOutput();
        ASSERT_EQ(fxtest::MaxDifference(got, expected), 0.0f) << "frame " << frame;
        if (frame == 4) {
            EXPECT_GT(fxtest::MaxAbs(got, 3, 1), 0.5f) << "the frame shows the subject";
        }
    }
}

constexpr float kSparks = 9.0f;     // Material's entry
constexpr float kHalfScale = 3.0f;  // Render_Scale's 50% entry

INSTANTIATE_TEST_SUITE_P(
    Variants, SwitchSettings,
    ::testing::Values(
        VariantCase{"Defaults", {}}, VariantCase{"Studio3D", {{"Studio_3D", 0.8f}}},
        VariantCase{"Studio3DBelowItsThreshold", {{"Studio_3D", 0.0005f}}},
        VariantCase{"Relief", {{"Volume_3D", 0.7f}}},
        VariantCase{"ReliefBelowItsThreshold", {{"Volume_3D", 0.0005f}}},
        VariantCase{"Reveal", {{"Motion_Mode", 1.0f}, {"Motion", 0.8f}}},
        VariantCase{"RevealAtNoMotion", {{"Motion_Mode", 1.0f}, {"Motion", 0.0f}}},
        VariantCase{"InertiaOff", {{"Inertia", 0.0f}}}, VariantCase{"InertiaStrong", {{"Inertia", 2.0f}}},
        VariantCase{"EverythingOn",
                    {{"Studio_3D", 0.6f},
                     {"Volume_3D", 0.5f},
                     {"Motion_Mode", 1.0f},
                     {"Motion", 1.0f},
                     {"Inertia", 2.0f}}},
        VariantCase{"DebrisRoute", {{"Material", kSparks}, {"Debris", 0.6f}, {"Studio_3D", 0.5f}}},
        VariantCase{"ScaledRoute", {{"Render_Scale", kHalfScale}, {"Volume_3D", 0.4f}}, 163, 91},
        // Above four million pixels the displacement comes from the frame's inertia field.
        VariantCase{"LargeOutput", {}, 2048, 2000}),
    NameOf);

// The variant for the starting values and every variant one switch away exist before the first frame;
// switching among them then compiles nothing. The compile times are printed for the record.
TEST_F(MainVariantsTest, SwitchesNextToTheDefaultsCompileNothing) {
    const auto start = std::chrono::steady_clock::now();
    SteppedHost stepped(160, 90);
    ASSERT_TRUE(stepped.host.Ok());
    const double instantiateMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    FXBase& effect = stepped.host.Effect();
    const fx::MainVariants& variants = effect.MainProgramVariants();
    const int compiledAhead = variants.CompileCount();
    std::printf("instantiation %.1f ms, %d variants compiled ahead, the last in %.1f ms\n", instantiateMs,
                compiledAhead, variants.LastCompileMilliseconds());
    EXPECT_GE(compiledAhead, 1);

    // The defaults first, then each switch from them and back.
    const Settings neighbours[] = {
        {}, {{"Studio_3D", 0.5f}}, {{"Motion_Mode", 1.0f}}, {{"Inertia", 0.0f}}, {{"Volume_3D", 0.5f}}, {}};
    const Settings defaults = {
        {"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}, {"Motion_Mode", 0.0f}, {"Inertia", 1.0f}};
    int frame = 0;
    for (const Settings& change : neighbours) {
        for (const auto& [name, value] : defaults) stepped.host.SetParameter(name, value);
        for (const auto& [name, value] : change) stepped.host.SetParameter(name, value);
        EXPECT_TRUE(variants.IsReady(effect.FrameVariantKey(false))) << "switch " << frame;
        // Printed for the record, never compared: the first frame after a switch against the next.
        for (int again = 0; again < 2; ++again) {
            glFinish();
            const auto frameStart = std::chrono::steady_clock::now();
            ASSERT_TRUE(stepped.Frame(MovingDisc(160, 90, frame++)));
            glFinish();
            std::printf(
                "  frame %d: %.1f ms\n", frame,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart)
                    .count());
        }
        EXPECT_EQ(variants.CompileCount(), compiledAhead) << "switch " << frame << " compiled a variant";
    }

    // Two switches away is compiled when first needed, once.
    stepped.host.SetParameter("Studio_3D", 0.5f);
    stepped.host.SetParameter("Motion_Mode", 1.0f);
    EXPECT_FALSE(variants.IsReady(effect.FrameVariantKey(false)));
    ASSERT_TRUE(stepped.Frame(MovingDisc(160, 90, frame++)));
    EXPECT_EQ(variants.CompileCount(), compiledAhead + 1);
    std::printf("a variant compiled on a frame: %.1f ms\n", variants.LastCompileMilliseconds());
    ASSERT_TRUE(stepped.Frame(MovingDisc(160, 90, frame++)));
    EXPECT_EQ(variants.CompileCount(), compiledAhead + 1);
}

// Keys that compile to the same program share one index; each decision an effect has changes it.
TEST(MainVariantKeyTest, FoldingKeepsOnlyTheDecisionsThatMatter) {
    const fx::MainVariantFeatures all{true, true, true, true};
    fx::MainVariantKey off;
    off.inertia = false;
    fx::MainVariantKey offFromField = off;
    offFromField.inertiaField = true;
    EXPECT_EQ(fx::FoldKey(off, all).Index(), fx::FoldKey(offFromField, all).Index())
        << "the inertia source means nothing while the inertia is off";

    const fx::MainVariantFeatures none{};
    fx::MainVariantKey anything;
    anything.make3D = false;
    anything.reveal = false;
    anything.relief = false;
    EXPECT_EQ(fx::FoldKey(anything, none).Index(), fx::FoldKey(fx::MainVariantKey{}, none).Index());

    std::vector<int> seen;
    for (int bits = 0; bits < 32; ++bits) {
        fx::MainVariantKey key{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                               (bits & 16) != 0};
        seen.push_back(fx::FoldKey(key, all).Index());
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), 24u) << "2 x 2 x 2 x (off, on from physField, on from the inertia field)";
}

// A frame that reads no motion does not make it; a frame that starts reading it again starts from a clean
// history instead of the one it left.
TEST_F(MainVariantsTest, MotionFieldRunsOnlyWhileRead) {
    constexpr int kW = 160, kH = 90;
    SteppedHost stepped(kW, kH);
    FXBase& effect = stepped.host.Effect();
    ASSERT_TRUE(stepped.Frame(MovingDisc(kW, kH, 0)));
    ASSERT_TRUE(stepped.Frame(MovingDisc(kW, kH, 1)));
    EXPECT_FALSE(effect.MotionFieldWanted());
    EXPECT_EQ(effect.MotionFieldRuns(), 0) << "the dot grid never reads it";

    stepped.host.SetParameter("Material", kSparks);
    stepped.host.SetParameter("Debris", 0.6f);
    EXPECT_TRUE(effect.MotionFieldWanted()) << "the debris spawns where it moved";
    for (int frame = 2; frame < 6; ++frame) ASSERT_TRUE(stepped.Frame(MovingDisc(kW, kH, frame)));
    EXPECT_EQ(effect.MotionFieldRuns(), 4);
    EXPECT_GT(fxtest::MaxAbs(fxtest::ReadTexture(effect.MotionFieldTexture()), 0, 1), 0.3f);

    stepped.host.SetParameter("Debris", 0.0f);
    for (int frame = 6; frame < 9; ++frame) ASSERT_TRUE(stepped.Frame(MovingDisc(kW, kH, frame)));
    EXPECT_EQ(effect.MotionFieldRuns(), 4);

    // Back on a frame far from the last one it saw: a stale reference would read as a burst of motion.
    stepped.host.SetParameter("Debris", 0.6f);
    ASSERT_TRUE(stepped.Frame(MovingDisc(kW, kH, 30)));
    EXPECT_EQ(effect.MotionFieldRuns(), 5);
    EXPECT_EQ(fxtest::MaxAbs(fxtest::ReadTexture(effect.MotionFieldTexture()), 0, 2), 0.0f)
        << "history and raw motion start from nothing";
}

}  // namespace

// The effect's clock follows the host's time (FX_DEMO_CLOCK, read once per process), so two instances fed
// the same times draw the same dots.
int main(int argc, char** argv) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
