// The controls that act on a subject, tried on the opaque street clip through the built plug-in: Inertia in
// Full Frame moves each walker and leaves the standing figure and the street alone, the luma key cuts, and
// debris breaks off what moves.
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "TestPaths.h"

#include "DemoClip.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fxhost::test {
namespace {

constexpr int kWidth = 480, kHeight = 270;
constexpr double kFps = 24.0;

using Settings = std::vector<std::pair<std::string, float>>;

// The plug-in, loaded once for the test program: loading and unloading it for every render would leave
// what the loader keeps for each copy behind.
const PluginLibrary& Library() {
    static PluginLibrary* library = [] {
        auto* loaded = new PluginLibrary(PluginLibrary::Open(kPluginPath));
        EXPECT_EQ(loaded->Initialise(), ffgl::kSuccess);
        return loaded;
    }();
    return *library;
}

// The clip's first `frames` frames through one instance with the given settings.
std::vector<PremultipliedImage> Render(const Settings& settings, int frames) {
    const PluginLibrary& library = Library();
    const ParameterTable parameters = ParameterTable::Read(library);
    const DemoClip street(DemoClip::Kind::kStreet);
    std::vector<PremultipliedImage> pictures;
    HostedInstance instance(library);
    EXPECT_TRUE(instance.Create(kWidth, kHeight));
    for (const auto& [name, value] : settings)
        EXPECT_EQ(library.SetParameter(instance.Handle(), parameters.Get(name).index, value), ffgl::kSuccess)
            << name;
    for (int frame = 0; frame < frames; ++frame) pictures.push_back(instance.Render(street, frame, kFps));
    EXPECT_TRUE(instance.Destroy());
    return pictures;
}

struct Box {
    int x0, y0, x1, y1;  // pixels, top row first, x1 and y1 past the end
};

Box PixelBox(const DemoClip::StreetFigure& f, double margin) {
    return {std::max(0, static_cast<int>((f.centreX - f.halfWidth - margin) * kWidth)),
            std::max(0, static_cast<int>((f.centreY - f.halfHeight - margin) * kHeight)),
            std::min(kWidth, static_cast<int>(std::ceil((f.centreX + f.halfWidth + margin) * kWidth))),
            std::min(kHeight, static_cast<int>(std::ceil((f.centreY + f.halfHeight + margin) * kHeight)))};
}

bool Inside(const Box& b, int x, int y) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

// Mean absolute difference over every channel of the pixels for which `where` holds.
template <typename Where>
double MeanDifference(const PremultipliedImage& a, const PremultipliedImage& b, Where where) {
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!where(x, y)) continue;
            for (int c = 0; c < 4; ++c) sum += std::fabs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]);
            ++count;
        }
    return count > 0 ? sum / (4.0 * count) : 0.0;
}

// Frame rows from the plug-in's output are top row first, as the clip's own.
class InertiaOnTheStreet : public ::testing::TestWithParam<std::pair<const char*, Settings>> {};

// In Full Frame the subject is the whole picture; with the luma key it is the four figures, three of them
// walking their own ways: either way each walker rides on its own and the standing figure stays.
TEST_P(InertiaOnTheStreet, MovesEachWalkerAndNothingElse) {
    constexpr int kFrames = 60;
    Settings stillSettings = GetParam().second, ridingSettings = GetParam().second;
    stillSettings.emplace_back("Inertia", 0.0f);
    ridingSettings.emplace_back("Inertia", 2.0f);
    const std::vector<PremultipliedImage> still = Render(stillSettings, kFrames);
    const std::vector<PremultipliedImage> riding = Render(ridingSettings, kFrames);
    double walkers[3] = {0.0, 0.0, 0.0}, standing = 0.0, street = 0.0;
    for (int frame = 24; frame < kFrames; ++frame) {  // 1 to 2.5 s: A, B and C walk, D stands
        const auto figures = DemoClip::StreetFigures(frame / kFps, kWidth, kHeight);
        ASSERT_EQ(figures.size(), 4u);
        std::vector<Box> near;
        for (const auto& f : figures) near.push_back(PixelBox(f, 0.08));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(figures[i].moving) << "figure " << i << " at frame " << frame;
            const Box box = PixelBox(figures[i], 0.0);
            walkers[i] +=
                MeanDifference(still[frame], riding[frame], [&](int x, int y) { return Inside(box, x, y); });
        }
        const Box d = PixelBox(figures[3], 0.0);
        standing +=
            MeanDifference(still[frame], riding[frame], [&](int x, int y) { return Inside(d, x, y); });
        street += MeanDifference(still[frame], riding[frame], [&](int x, int y) {
            return std::none_of(near.begin(), near.end(), [&](const Box& b) { return Inside(b, x, y); });
        });
    }
    std::printf(
        "Inertia 0 against 2, summed mean difference: walkers %.4f %.4f %.4f, standing %.4f, street %.4f\n",
        walkers[0], walkers[1], walkers[2], standing, street);
    const double least = *std::min_element(walkers, walkers + 3);
    EXPECT_GT(least, 0.02) << "a walker does not ride";
    EXPECT_EQ(standing, 0.0) << "the standing figure moves";
    // Away from every figure the street stays as it is, but for the faint edge of a walker's ride.
    EXPECT_LT(street, least / 20.0) << "the street moves";
}

INSTANTIATE_TEST_SUITE_P(OpaqueClip, InertiaOnTheStreet,
                         ::testing::Values(std::make_pair("FullFrame", Settings{{"Scope", 0.0f}}),
                                           std::make_pair("PersonLumaKey", Settings{{"Scope", 1.0f},
                                                                                    {"Mask_Source", 1.0f},
                                                                                    {"Luma_Key", 0.4f}})),
                         [](const auto& info) { return std::string(info.param.first); });

// Person with the luma key on the lit figures over the dark street: outside the key the output is
// transparent, and a higher key leaves less drawn.
TEST(OpaqueClip, TheLumaKeyCuts) {
    std::vector<double> drawn;
    for (float key : {0.2f, 0.4f, 0.7f}) {
        const std::vector<PremultipliedImage> pictures =
            Render({{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", key}}, 12);
        const PremultipliedImage& last = pictures.back();
        long count = 0;
        for (int y = 0; y < last.height; ++y)
            for (int x = 0; x < last.width; ++x)
                if (last.Pixel(x, y)[3] > 0.05f) ++count;
        drawn.push_back(static_cast<double>(count) / (last.width * last.height));
    }
    std::printf("share drawn at Luma_Key 0.2, 0.4, 0.7: %.3f, %.3f, %.3f\n", drawn[0], drawn[1], drawn[2]);
    EXPECT_GT(drawn[0], drawn[1] + 0.05) << "at 0.2 the key takes in the lighter street";
    EXPECT_GT(drawn[1], drawn[2]);
    EXPECT_LT(drawn[1], 0.25) << "the dark street is drawn";
    EXPECT_GT(drawn[1], 0.005) << "the figures are not drawn";
}

// Sparks in Full Frame: pieces appear, and only next to the figures that move.
TEST(OpaqueClip, DebrisBreaksOffWhatMoves) {
    constexpr int kFrames = 48;
    const Settings common{{"Scope", 0.0f}, {"Material", 1.0f}};
    Settings none = common, some = common;
    none.push_back({"Debris", 0.0f});
    some.push_back({"Debris", 0.6f});
    const std::vector<PremultipliedImage> without = Render(none, kFrames);
    const std::vector<PremultipliedImage> with = Render(some, kFrames);
    long changed = 0, farFromMovers = 0;
    for (int frame = 12; frame < kFrames; ++frame) {
        const auto figures = DemoClip::StreetFigures(frame / kFps, kWidth, kHeight);
        std::vector<Box> movers;
        for (const auto& f : figures)
            if (f.moving) movers.push_back(PixelBox(f, 0.2));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* a = without[frame].Pixel(x, y);
                const float* b = with[frame].Pixel(x, y);
                if (std::fabs(a[3] - b[3]) + std::fabs(a[0] - b[0]) < 0.1f) continue;
                ++changed;
                if (std::none_of(movers.begin(), movers.end(), [&](const Box& m) { return Inside(m, x, y); }))
                    ++farFromMovers;
            }
    }
    std::printf("pixels changed by debris: %ld, far from moving figures: %ld\n", changed, farFromMovers);
    EXPECT_GT(changed, 200) << "no pieces";
    EXPECT_LT(farFromMovers, changed / 10) << "pieces far from anything that moves";
}

}  // namespace
}  // namespace fxhost::test
