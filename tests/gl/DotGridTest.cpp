// The dot grid as the effect draws it: invariants first, then one golden frame of the dancer clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// Straight HSV of a colour: hue in turns, saturation, value.
std::array<double, 3> Hsv(double r, double g, double b) {
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b}), delta = maxC - minC;
    double hue = 0.0;
    if (delta > 0.0) {
        if (maxC == r)
            hue = std::fmod((g - b) / delta, 6.0);
        else if (maxC == g)
            hue = (b - r) / delta + 2.0;
        else
            hue = (r - g) / delta + 4.0;
        hue /= 6.0;
        if (hue < 0.0) hue += 1.0;
    }
    return {hue, maxC > 0.0 ? delta / maxC : 0.0, maxC};
}

// At a dot's centre the colour is the dot's own: the base hue plus a per-cell turn of up to 0.04,
// saturation 0.9 and value 0.75 + 0.35 x the luma of the input there. Checked on the CPU at every cell
// centre of a grid without jitter or glow over a uniform input.
TEST_F(DotGridTest, DotColourIsTheHueAndValueOfItsCell) {
    constexpr float kLuma = 0.5f, kHue = 0.3f;
    auto host = PlainHost();
    host->SetParameter("Jitter", 0.0f);
    host->SetParameter("Glow", 0.0f);
    host->SetParameter("Hue", kHue);
    host->SetParameter("Dot", 8.0f);
    host->SetInput(Uniform(kLuma, 1.0f));
    const Picture out = FrameAt(*host, 0.0);
    const float cell = 8.0f * 1.5f;  // pixels: Dot x (1 + Gap)
    double lowestHue = 1.0, highestHue = 0.0;
    int cells = 0;
    for (float cy = cell / 2; cy < kH - cell; cy += cell)
        for (float cx = cell / 2; cx < kW - cell; cx += cell) {
            const fxtest::Rgba p = out.At(static_cast<int>(cx), static_cast<int>(cy));
            ASSERT_NEAR(p[3], 1.0f, 1e-4f) << cx << ", " << cy;
            const auto [hue, saturation, value] = Hsv(p[0], p[1], p[2]);
            EXPECT_NEAR(saturation, 0.9, 2e-3) << cx << ", " << cy;
            EXPECT_NEAR(value, 0.75 + 0.35 * kLuma, 2e-3) << cx << ", " << cy;
            EXPECT_GE(hue, kHue - 1e-3) << cx << ", " << cy;
            EXPECT_LE(hue, kHue + 0.04 + 1e-3) << cx << ", " << cy;
            lowestHue = std::min(lowestHue, hue);
            highestHue = std::max(highestHue, hue);
            ++cells;
        }
    EXPECT_GT(cells, 50);
    // The per-cell turns spread over most of their 0.04.
    EXPECT_GT(highestHue - lowestHue, 0.03) << "per-cell hue variation";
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
// machine's llvmpipe, which reproduces it exactly. Measured over the subject (every pixel drawn in either
// picture), not the empty frame around it. Another Mesa build may round sin, exp and the hashes differently
// and move a dot's soft rim by a fraction of a pixel: a few rim pixels may differ a lot (max), few may differ
// at all (share), and the picture as a whole not (mean). A 7 % darker dot, a glow 20 % weaker or dots without
// their per-cell hue each break the mean and the share many times over.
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
    int worst = 0, subject = 0, differing = 0;
    fxhost::Image diff(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (result.Pixel(x, y)[3] == 0 && expected.Pixel(x, y)[3] == 0) continue;
            ++subject;
            int pixelWorst = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int{result.Pixel(x, y)[c]} - int{expected.Pixel(x, y)[c]});
                sum += d;
                pixelWorst = std::max(pixelWorst, d);
                diff.Pixel(x, y)[c] = c == 3 ? 255 : static_cast<uint8_t>(std::min(255, d * 8));
            }
            worst = std::max(worst, pixelWorst);
            if (pixelWorst > 4) ++differing;
        }
    ASSERT_GT(subject, w * h / 20) << "the figure is drawn";
    const double mean = sum / (subject * 4.0);
    const double share = static_cast<double>(differing) / subject;
    const bool ok = worst <= 64 && mean <= 0.5 && share <= 0.01;
    const std::string diffPath = std::string(FX_TEST_OUTPUT_DIR) + "/dancer_frame12_diff.png";
    if (!ok) fxhost::WritePng(diff, diffPath);
    EXPECT_LE(worst, 64) << "max difference (of 255); diff image: " << diffPath;
    EXPECT_LE(mean, 0.5) << "mean difference over the subject (of 255)";
    EXPECT_LE(share, 0.01) << "share of the subject's pixels off by more than 4 (of 255)";
}

}  // namespace

int main(int argc, char** argv) {
    setenv("FX_DEMO_CLOCK", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
