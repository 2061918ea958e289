// The ride of the dots on the keyed dancer: the built plug-in renders the demo through a host at Inertia 0, 1
// and 2, and the shift of the dotted figure's centre against Inertia 0 is followed frame by frame. The figure
// speeds up from rest (0.5 s to 2.3 s), stops short (2.5 s), turns round (2.8 s to 4 s) and raises an arm
// (4.2 s to 5 s), all on level ground.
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
#include <vector>

namespace fxhost::test {
namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr double kFps = 24.0;
constexpr int kFrames = 144;  // the clip's six seconds

struct Point {
    double x = 0.0, y = 0.0;
};

// The alpha-weighted centre of the picture, in pixels.
Point Centre(const PremultipliedImage& picture) {
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double a = picture.Pixel(x, y)[3];
            sum += a;
            sx += a * x;
            sy += a * y;
        }
    return sum > 0.0 ? Point{sx / sum, sy / sum} : Point{};
}

std::vector<Point> Centres(const PluginLibrary& library, const ParameterTable& parameters, int inertia) {
    const DemoClip dancer(DemoClip::Kind::kDancer);
    HostedInstance instance(library);
    EXPECT_TRUE(instance.Create(kWidth, kHeight));
    EXPECT_EQ(
        library.SetParameter(instance.Handle(), parameters.Get("Inertia").index, static_cast<float>(inertia)),
        ffgl::kSuccess);
    std::vector<Point> centres;
    for (int frame = 0; frame < kFrames; ++frame)
        centres.push_back(Centre(instance.Render(dancer, frame, kFps)));
    EXPECT_TRUE(instance.Destroy());
    return centres;
}

int FrameAt(double seconds) {
    return static_cast<int>(std::lround(seconds * kFps));
}

// The largest |value| over frames [first, last].
double Largest(const std::vector<double>& values, int first, int last) {
    double most = 0.0;
    for (int i = first; i <= last; ++i) most = std::max(most, std::fabs(values[i]));
    return most;
}

// The successive swings of a curve from `first` on: the extreme value between each pair of sign changes.
std::vector<double> Swings(const std::vector<double>& values, int first, int last) {
    std::vector<double> swings;
    double extreme = 0.0;
    for (int i = first; i <= last; ++i) {
        const double v = values[i];
        if (extreme != 0.0 && v * extreme < 0.0) {
            swings.push_back(extreme);
            extreme = 0.0;
        }
        if (std::fabs(v) > std::fabs(extreme)) extreme = v;
    }
    if (extreme != 0.0) swings.push_back(extreme);
    return swings;
}

class RideTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        library = new PluginLibrary(PluginLibrary::Open(kPluginPath));
        ASSERT_EQ(library->Initialise(), ffgl::kSuccess);
        const ParameterTable parameters = ParameterTable::Read(*library);
        for (int inertia = 0; inertia <= 2; ++inertia)
            centres[inertia] = Centres(*library, parameters, inertia);
        for (int inertia = 1; inertia <= 2; ++inertia) {
            shiftX[inertia].resize(kFrames);
            shiftY[inertia].resize(kFrames);
            for (int f = 0; f < kFrames; ++f) {
                shiftX[inertia][f] = centres[inertia][f].x - centres[0][f].x;
                shiftY[inertia][f] = centres[inertia][f].y - centres[0][f].y;
            }
        }
        // The curves, for whoever tunes the ride.
        for (int inertia = 1; inertia <= 2; ++inertia) {
            std::printf("Inertia %d shift x|y px by frame:", inertia);
            for (int f = 0; f < kFrames; ++f)
                std::printf("%s%d:%.1f|%.1f", f % 8 == 0 ? "\n  " : "  ", f, shiftX[inertia][f],
                            shiftY[inertia][f]);
            std::printf("\n");
        }
    }
    static void TearDownTestSuite() {
        if (library != nullptr) library->Deinitialise();
        delete library;
        library = nullptr;
    }

    static PluginLibrary* library;
    static std::vector<Point> centres[3];
    static std::vector<double> shiftX[3];
    static std::vector<double> shiftY[3];
};

PluginLibrary* RideTest::library = nullptr;
std::vector<Point> RideTest::centres[3];
std::vector<double> RideTest::shiftX[3];
std::vector<double> RideTest::shiftY[3];

void LagsWhileSpeedingUpAndOvershootsTheStop() {
    for (int inertia = 1; inertia <= 2; ++inertia) {
        const std::vector<double>& x = RideTest::shiftX[inertia];
        // Speeding up to the right, the dots trail to the left.
        const double lag = *std::min_element(x.begin() + FrameAt(1.0), x.begin() + FrameAt(2.2));
        EXPECT_LT(lag, -2.0 * inertia) << "Inertia " << inertia << ": no lag while the figure speeds up";
        // After the stop they swing past it to the right.
        const double past = *std::max_element(x.begin() + FrameAt(2.4), x.begin() + FrameAt(3.2));
        EXPECT_GT(past, 3.0 * inertia) << "Inertia " << inertia << ": no overshoot at the stop";
        // And come to rest.
        EXPECT_LT(Largest(x, FrameAt(4.3), FrameAt(4.6)), 0.5) << "Inertia " << inertia << ": still riding";
    }
    // Inertia scales both the drive and the shift: Inertia 2 rides clearly further.
    const double one = Largest(RideTest::shiftX[1], FrameAt(2.4), FrameAt(3.2));
    const double two = Largest(RideTest::shiftX[2], FrameAt(2.4), FrameAt(3.2));
    EXPECT_GT(two, 1.5 * one);
}

// A swing, not a clip: the peak after the stop turns within a few frames, at Inertia 1 it stays well below
// the limit (0.02 of the frame times the Inertia, reached through a rounded knee), and the swings that
// follow die away like a spring's.
void TheStopSwingsWithoutSittingAtTheLimit() {
    const int stop = FrameAt(2.45), settled = FrameAt(4.2);
    for (int inertia = 1; inertia <= 2; ++inertia) {
        const std::vector<double>& x = RideTest::shiftX[inertia];
        const double peak = Largest(x, stop, settled);
        int held = 0, longest = 0;
        for (int f = stop; f <= settled; ++f) {
            held = std::fabs(x[f]) >= 0.97 * peak ? held + 1 : 0;
            longest = std::max(longest, held);
        }
        EXPECT_LE(longest, 3) << "Inertia " << inertia << ": the swing sits at its peak for " << longest
                              << " frames";
        const double limit = 0.02 * inertia * kWidth;
        std::printf("Inertia %d: peak %.1f px after the stop, limit %.1f px\n", inertia, peak, limit);
        if (inertia == 1) EXPECT_LT(peak, 0.8 * limit) << "the stop runs into the limit";
        int peakFrame = stop;
        for (int f = stop; f <= settled; ++f)
            if (std::fabs(x[f]) > std::fabs(x[peakFrame])) peakFrame = f;
        std::vector<double> swings = Swings(x, peakFrame, settled);
        for (double swing : swings) std::printf("  swing %.1f px\n", swing);
        // Each swing about 0.3 of the one before, for the swings a viewer sees (a pixel or more).
        EXPECT_GE(swings.size(), 2u) << "Inertia " << inertia << ": no swing back";
        for (size_t i = 1; i < swings.size() && std::fabs(swings[i]) >= 1.0; ++i) {
            const double ratio = -swings[i] / swings[i - 1];
            EXPECT_GT(ratio, 0.15) << "Inertia " << inertia << ", swing " << i + 1;
            EXPECT_LT(ratio, 0.5) << "Inertia " << inertia << ", swing " << i + 1;
        }
    }
}

// While the figure walks the ride changes smoothly: no frame throws the dots about.
void NoLurchWhileWalking() {
    for (int inertia = 1; inertia <= 2; ++inertia) {
        double worst = 0.0;
        for (int f = FrameAt(0.9); f < FrameAt(2.2); ++f)
            worst =
                std::max(worst, std::fabs(RideTest::shiftX[inertia][f + 1] - RideTest::shiftX[inertia][f]));
        std::printf("Inertia %d: largest change of the ride in a frame while walking %.1f px\n", inertia,
                    worst);
        EXPECT_LT(worst, 3.0 * inertia) << "Inertia " << inertia;
    }
}

// The figure walks, turns and raises an arm on level ground: the dots do not bob, less than a pixel.
void NoVerticalBob() {
    struct Span {
        const char* name;
        double from, to;
    };
    for (const Span& span : {Span{"walking", 0.9, 2.3}, Span{"stopping", 2.3, 2.8},
                             Span{"turning and raising an arm", 2.8, 6.0}}) {
        for (int inertia = 1; inertia <= 2; ++inertia) {
            const double most = Largest(RideTest::shiftY[inertia], FrameAt(span.from), FrameAt(span.to) - 1);
            std::printf("Inertia %d, %s: vertical shift up to %.2f px\n", inertia, span.name, most);
            EXPECT_LT(most, 1.0) << "Inertia " << inertia << ", " << span.name;
        }
    }
}

// One program renders the clip three times and makes every check on those renders.
TEST_F(RideTest, RidesTheDancerLikeASpring) {
    {
        SCOPED_TRACE("lags while speeding up, overshoots the stop");
        LagsWhileSpeedingUpAndOvershootsTheStop();
    }
    {
        SCOPED_TRACE("the stop swings without sitting at the limit");
        TheStopSwingsWithoutSittingAtTheLimit();
    }
    {
        SCOPED_TRACE("no lurch while walking");
        NoLurchWhileWalking();
    }
    {
        SCOPED_TRACE("no vertical bob");
        NoVerticalBob();
    }
}

}  // namespace
}  // namespace fxhost::test
