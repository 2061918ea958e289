// The dot grid keeps its dots round on a moving figure, whatever the Inertia: the built plug-in renders the
// dancer through a host, and the share of its opaque area drawn as round dots is measured over the part of
// the clip where the figure walks off and speeds up.
#include "DotShapes.h"
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "TestPaths.h"

#include "DemoClip.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

// A fixture of known shapes: two round dots of radius 3, one dot twice as long as it is wide, and one
// smeared pair that touches.
PremultipliedImage Shapes() {
    PremultipliedImage image(60, 20);
    const auto fill = [&](double cx, double cy, double rx, double ry) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) image.Pixel(x, y)[3] = 1.0f;
            }
    };
    fill(5, 10, 3, 3);
    fill(15, 10, 3, 3);
    fill(28, 10, 4.2, 2.1);  // about a resting dot's area, but elongated
    fill(42, 10, 3, 3);
    fill(46, 10, 3, 3);  // merged with the one before
    return image;
}

TEST(DotShapes, CountsOnlyRoundDotsOfTheRestingSize) {
    const std::vector<OpaqueComponent> components = OpaqueComponents(Shapes());
    ASSERT_EQ(components.size(), 4u);
    const double resting = components[0].area;
    EXPECT_TRUE(IsDotLike(components[0], resting));
    EXPECT_TRUE(IsDotLike(components[1], resting));
    EXPECT_FALSE(IsDotLike(components[2], resting)) << "elongated";
    EXPECT_FALSE(IsDotLike(components[3], resting)) << "two dots merged";
    const DotShare share = MeasureDotShare(components, resting);
    EXPECT_DOUBLE_EQ(share.roundArea, 2.0 * resting);
    EXPECT_DOUBLE_EQ(share.totalArea,
                     components[0].area + components[1].area + components[2].area + components[3].area);
    // A hollow ring is not a dot, though its size and proportions are.
    PremultipliedImage ring(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const double r = std::hypot(x - 10.0, y - 10.0);
            if (r <= 4.5 && r >= 3.0) ring.Pixel(x, y)[3] = 1.0f;
        }
    const std::vector<OpaqueComponent> rings = OpaqueComponents(ring);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_FALSE(IsDotLike(rings[0], rings[0].area)) << "not filled";
}

struct SizeCase {
    const char* name;
    int width, height;
    DemoClip::Kind clip = DemoClip::Kind::kDancer;
    float scope = 1.0f;  // Person; 0 is Full Frame
};

class DotsOnAMovingFigure : public ::testing::TestWithParam<SizeCase> {};

// The demo's frames 12 to 47 at 24 fps: the dancer walks off and speeds up to 0.4 picture widths a second.
// The round share at Inertia 1 and 2 must be at least 0.95 of the share at Inertia 0, where nothing is
// displaced; each frame's resting dot area comes from the Inertia 0 render of that frame.
TEST_P(DotsOnAMovingFigure, StayRoundAtEveryInertia) {
    const SizeCase& c = GetParam();
    constexpr int kFirst = 12, kLast = 47;
    constexpr double kFps = 24.0;
    PluginLibrary library;
    ASSERT_NO_THROW(library = PluginLibrary::Open(kPluginPath));
    ASSERT_EQ(library.Initialise(), ffgl::kSuccess);
    const ParameterTable parameters = ParameterTable::Read(library);
    const DemoClip clip(c.clip);

    std::vector<double> restingAreas;
    DotShare shares[3];
    for (int inertia = 0; inertia <= 2; ++inertia) {
        HostedInstance instance(library);
        ASSERT_TRUE(instance.Create(c.width, c.height));
        ASSERT_EQ(library.SetParameter(instance.Handle(), parameters.Get("Inertia").index,
                                       static_cast<float>(inertia)),
                  ffgl::kSuccess);
        ASSERT_EQ(library.SetParameter(instance.Handle(), parameters.Get("Scope").index, c.scope),
                  ffgl::kSuccess);
        for (int frame = 0; frame <= kLast; ++frame) {
            const PremultipliedImage picture = instance.Render(clip, frame, kFps);
            if (frame < kFirst) continue;
            const std::vector<OpaqueComponent> components = OpaqueComponents(picture);
            if (inertia == 0) restingAreas.push_back(MedianArea(components));
            shares[inertia] += MeasureDotShare(components, restingAreas[frame - kFirst]);
        }
        EXPECT_TRUE(instance.Destroy());
    }
    library.Deinitialise();

    std::printf("round share at %s: Inertia 0 %.3f, 1 %.3f, 2 %.3f\n", c.name, shares[0].Share(),
                shares[1].Share(), shares[2].Share());
    EXPECT_GT(shares[0].Share(), 0.9) << "the measure recognises the grid at rest";
    for (int inertia : {1, 2})
        EXPECT_GE(shares[inertia].Share(), 0.95 * shares[0].Share())
            << "Inertia " << inertia << ": " << shares[inertia].Share() << " against " << shares[0].Share();
}

INSTANTIATE_TEST_SUITE_P(Dancer, DotsOnAMovingFigure,
                         ::testing::Values(SizeCase{"640x360", 640, 360}, SizeCase{"1280x720", 1280, 720}),
                         [](const auto& info) { return std::string(info.param.name); });

// The street in Full Frame: the whole frame is dotted and every walker rides on its own.
INSTANTIATE_TEST_SUITE_P(StreetFullFrame, DotsOnAMovingFigure,
                         ::testing::Values(SizeCase{"640x360", 640, 360, DemoClip::Kind::kStreet, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost::test
