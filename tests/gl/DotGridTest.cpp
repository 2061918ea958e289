// The dot grid as the effect draws it: invariants first, then one golden frame of the dancer clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "DemoClip.h"
#include "ImageIO.h"
#include "framework/FXBase.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

using fxtest::Picture;
using fxtest::PremultipliedPicture;
using fxtest::TestHost;

namespace {

constexpr int kW = 192;
constexpr int kH = 108;

class DotGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

Picture Uniform(float luma, float alpha) {
    return Picture(kW, kH, {luma * alpha, luma * alpha, luma * alpha, alpha});
}

// A host with the analysis kept out of the way: no stabilised copy, no displacement.
std::unique_ptr<TestHost> PlainHost() {
    auto host = std::make_unique<TestHost>(kW, kH);
    EXPECT_TRUE(host->Ok());
    host->SetParameter("Edge_Smooth", 0.0f);
    host->SetParameter("Inertia", 0.0f);
    return host;
}

Picture FrameAt(TestHost& host, double seconds) {
    host.SetTime(seconds);
    EXPECT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    return host.ReadOutput();
}

float MaxAbsDifference(const Picture& a, const Picture& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::fabs(a.pixels[i] - b.pixels[i]));
    return worst;
}

TEST_F(DotGridTest, JitterZeroGivesAStaticGrid) {
    for (float jitter : {0.0f, 0.8f}) {
        auto host = PlainHost();
        host->SetParameter("Jitter", jitter);
        host->SetInput(Uniform(0.6f, 1.0f));
        const Picture early = FrameAt(*host, 0.1);
        const Picture late = FrameAt(*host, 0.6);
        if (jitter == 0.0f)
            EXPECT_EQ(MaxAbsDifference(early, late), 0.0f) << "dots stay at the cell centres";
        else
            EXPECT_GT(MaxAbsDifference(early, late), 0.1f) << "jittered centres pulse with time";
    }
}

TEST_F(DotGridTest, AlphaBelowPointFourAtTheCentreDrawsNothing) {
    struct Case {
        float alpha;
        bool dots;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.39f, false}, Case{0.41f, true}, Case{1.0f, true}}) {
        auto host = PlainHost();
        host->SetInput(Uniform(0.5f, c.alpha));
        const Picture out = FrameAt(*host, 0.0);
        float maxAlpha = 0.0f;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) maxAlpha = std::max(maxAlpha, out.At(x, y)[3]);
        if (c.dots)
            EXPECT_GT(maxAlpha, 0.99f) << "alpha " << c.alpha;
        else
            EXPECT_EQ(maxAlpha, 0.0f) << "alpha " << c.alpha << ": transparent black";
    }
}

TEST_F(DotGridTest, OpaqueInputGivesADotInEveryCell) {
    auto host = PlainHost();
    host->SetParameter("Jitter", 0.0f);
    host->SetParameter("Glow", 0.0f);
    host->SetInput(Uniform(0.5f, 1.0f));
    const Picture out = FrameAt(*host, 0.0);
    // Dot 5 and Gap 0.5 give 7.5-pixel cells; every cell centre is inside its dot.
    const float cell = 5.0f * 1.5f;
    int cells = 0;
    for (float cy = cell / 2; cy < kH - cell; cy += cell)
        for (float cx = cell / 2; cx < kW - cell; cx += cell) {
            ++cells;
            EXPECT_GT(out.At(static_cast<int>(cx), static_cast<int>(cy))[3], 0.99f) << cx << ", " << cy;
        }
    EXPECT_GT(cells, 100);
}

TEST_F(DotGridTest, MixZeroGivesBackTheInput) {
    auto host = PlainHost();
    host->SetParameter("Mix", 0.0f);
    Picture input(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float a = static_cast<float>(x) / (kW - 1);
            input.Set(x, y, {0.8f * a, 0.3f * a, static_cast<float>(y) / kH * a, a});
        }
    host->SetInput(input);
    EXPECT_LT(MaxAbsDifference(FrameAt(*host, 0.3), input), 1e-4f);
}

struct ParamCase {
    const char* name;
    float value;
};
class ValidOutput : public DotGridTest, public ::testing::WithParamInterface<ParamCase> {};
TEST_P(ValidOutput, EveryPixelIsValidPremultiplied) {
    TestHost host(kW, kH);
    ASSERT_TRUE(host.Ok());
    ASSERT_EQ(host.SetParameter(GetParam().name, GetParam().value), ffgl::kSuccess);
    const fxhost::DemoClip dancer(fxhost::DemoClip::Kind::kDancer);
    for (int frame = 0; frame < 3; ++frame) {
        host.SetInput(PremultipliedPicture(dancer.Frame(frame * 10, frame * 10 / 24.0, kW, kH)));
        host.SetTime(frame * 10 / 24.0);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        EXPECT_TRUE(fxtest::IsValidPremultiplied(host.ReadOutput(), 0.0f))
            << GetParam().name << " frame " << frame;
    }
}
INSTANTIATE_TEST_SUITE_P(DotGrid, ValidOutput,
                         ::testing::Values(ParamCase{"Dot", 16}, ParamCase{"Dot", 2}, ParamCase{"Gap", 0},
                                           ParamCase{"Hue", 0.98f}, ParamCase{"Jitter", 1},
                                           ParamCase{"Glow", 1}, ParamCase{"Volume_3D", 1},
                                           ParamCase{"Studio_3D", 1}, ParamCase{"Mix", 0.5f},
                                           ParamCase{"Inertia", 2}, ParamCase{"Motion_Mode", 1},
                                           ParamCase{"Render_Scale", 3}),
                         [](const ::testing::TestParamInfo<ParamCase>& info) {
                             std::string name = std::string(info.param.name) + "_" +
                                                std::to_string(static_cast<int>(info.param.value * 100));
                             return name;
                         });

// Frame 12 of the dancer clip at 320 x 180 after twelve frames at 24 fps with every default. Made on this
// machine's llvmpipe; the tolerance leaves room for another Mesa build's rounding of sin, exp and the hashes,
// which can move a dot's soft rim by a fraction of a pixel (max) but not the picture as a whole (mean).
TEST_F(DotGridTest, GoldenDancerFrame) {
    constexpr int w = 320, h = 180, frames = 13;
    TestHost host(w, h);
    ASSERT_TRUE(host.Ok());
    const fxhost::DemoClip dancer(fxhost::DemoClip::Kind::kDancer);
    fxhost::Image result;
    for (int frame = 0; frame < frames; ++frame) {
        const double seconds = frame / 24.0;
        host.SetInput(PremultipliedPicture(dancer.Frame(frame, seconds, w, h)));
        host.SetTime(seconds);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
    }
    const Picture out = host.ReadOutput();
    // Straight 8-bit, top row first, as the PNG holds it.
    result = fxhost::Image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const fxtest::Rgba p = out.At(x, h - 1 - y);
            uint8_t* q = result.Pixel(x, y);
            const float a = p[3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(
                    std::lround(a > 0 ? std::clamp(p[c] / a, 0.0f, 1.0f) * 255.0f : 0.0f));
            q[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
        }
    const std::string golden = std::string(FX_TEST_DATA_DIR) + "/dancer_frame12_320x180.png";
    if (std::getenv("FX_UPDATE_GOLDEN") != nullptr) {
        fxhost::WritePng(result, golden);
        GTEST_SKIP() << "golden written to " << golden;
    }
    const fxhost::Image expected = fxhost::ReadImage(golden);
    ASSERT_EQ(expected.width, w);
    ASSERT_EQ(expected.height, h);
    double sum = 0.0;
    int worst = 0;
    fxhost::Image diff(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int{result.Pixel(x, y)[c]} - int{expected.Pixel(x, y)[c]});
                sum += d;
                worst = std::max(worst, d);
                diff.Pixel(x, y)[c] = c == 3 ? 255 : static_cast<uint8_t>(std::min(255, d * 8));
            }
    const double mean = sum / (w * h * 4.0);
    if (worst > 96 || mean > 0.75) fxhost::WritePng(diff, "dancer_frame12_diff.png");
    EXPECT_LE(worst, 96) << "max difference (of 255); diff image: dancer_frame12_diff.png in the test folder";
    EXPECT_LE(mean, 0.75) << "mean difference (of 255)";
}

}  // namespace

int main(int argc, char** argv) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
