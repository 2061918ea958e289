// Body physics read back after real frames: a disc moving at a known speed, the inertial spring's swing,
// the warm-up, Inertia, and when the large-output low-pass runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ffgl/ffglex/ScreenQuad.h"
#include "framework/FXBase.h"
#include "framework/RenderSize.h"
#include "framework/fields/BodyPhysics.h"
#include "tests/gl/SceneAnalysisSupport.h"

using scenetest::CaseName;
using scenetest::Picture;
using scenetest::Rgba;
using scenetest::SteppedHost;

namespace {

// 480 x 120 viewport and input: the field grid is 480 x 120, one input pixel per field texel, and one field
// uv in x is 480 pixels. (The physics runs every frame on the whole grid; 120 rows keep that affordable.)
constexpr int kW = 480;
constexpr int kH = 120;
constexpr double kPi = 3.14159265358979;

class BodyPhysicsTest : public scenetest::SceneAnalysisTest {};

enum class Pattern { Plain, Stripes, Waves };

struct Disc {
    double centreX = 120.0;  // pixels
    double centreY = 60.0;
    double radius = 40.0;
    double edge = 6.0;  // half width of the soft edge
    Pattern pattern = Pattern::Stripes;
};

double Smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A grey disc on transparency, its alpha falling off softly at the rim. Its straight luma is plain, or
// carries 16-pixel waves that move with it so the flow has structure to track inside as well: vertical
// stripes (structure across the motion only) or waves in both directions.
Picture DiscPicture(const Disc& disc) {
    Picture picture(kW, kH);
    const double k = 2.0 * kPi / 16.0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double dx = x + 0.5 - disc.centreX;
            const double dy = y + 0.5 - disc.centreY;
            const double a =
                1.0 - Smoothstep(disc.radius - disc.edge, disc.radius + disc.edge, std::hypot(dx, dy));
            double luma = 0.7;
            if (disc.pattern == Pattern::Stripes) luma = 0.5 + 0.35 * std::sin(k * dx);
            if (disc.pattern == Pattern::Waves) luma = 0.5 + 0.2 * (std::sin(k * dx) + std::sin(k * dy));
            const float v = static_cast<float>(luma * a);
            picture.Set(x, y, {v, v, v, static_cast<float>(a)});
        }
    return picture;
}

// Drives a disc: still for the first frames, then moving sideways at a constant speed.
class MovingDisc {
public:
    MovingDisc(SteppedHost& stepped, const Disc& start, double speedUvPerSecond, double fps, int stillFrames)
        : stepped(stepped),
          disc(start),
          pixelsPerFrame(speedUvPerSecond * kW / fps),
          stillFrames(stillFrames) {}

    ::testing::AssertionResult Frame() {
        if (frame >= stillFrames) disc.centreX += pixelsPerFrame;
        ++frame;
        return stepped.Frame(DiscPicture(disc));
    }
    const Disc& Current() const { return disc; }

private:
    SteppedHost& stepped;
    Disc disc;
    double pixelsPerFrame;
    int stillFrames;
    int frame = 0;
};

Picture Body(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().PhysicsTexture());
}
Picture Spring(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().SpringTexture());
}
Picture MaskField(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().MaskFieldTexture());
}

// Edge_Smooth 0: no stabilised copy and no field smoothing, so the flow sees the disc where it is.
void Unsmoothed(SteppedHost& stepped) {
    stepped.host.SetParameter("Edge_Smooth", 0.0f);
}

constexpr double kStiffness = 101.0;
const double kDamping = 2.0 * 0.35 * std::sqrt(kStiffness);

enum class Region { Inside, Rim };

struct VelocityCase {
    const char* name;
    Pattern pattern;
    double speed;  // uv / s, positive to the right
    double fps;
    float edgeSmooth;
    Region region;
    double low, high;  // accepted share of the true speed
};

class DiscVelocity : public BodyPhysicsTest, public ::testing::WithParamInterface<VelocityCase> {};

// The body velocity is in field uv per second, and the field spans the picture: a disc moving s picture
// widths per second should read vx = s. The estimate sits a little low by construction:
// - the regularisation (0.02 of the trace added to the diagonal) shrinks the flow by about 2 %;
// - each frame keeps 40 % of the decaying previous velocity, which settles at 0.6 / (1 - 0.4 keep) of the
//   flow: 98 % at 60 fps, 97 % at 30;
// - the flow is a first-order estimate: a shift of d pixels a frame on 16-pixel waves reads about
//   1 - (kd)^2 / 6 of it, k = 2 pi / 16: 1.6 % low at 0.8 pixels a frame, 6.5 % at 1.6;
// - with structure in both directions the regularisation also couples the axes (a few % more).
// Measured: 0.96 (0.1 uv/s), 0.92 (0.2), 0.94 (0.15 leftwards), 0.89 (0.1 at 30 fps), 0.94 (waves),
// 0.94 (Edge_Smooth 0.8). A plain disc has structure only at its rim, whose velocity also averages with
// the still surroundings through the neighbour term: 0.82.
TEST_P(DiscVelocity, PointsAlongTheMotionWithAboutItsSpeed) {
    const VelocityCase& c = GetParam();
    SteppedHost stepped(kW, kH, c.fps);
    stepped.host.SetParameter("Edge_Smooth", c.edgeSmooth);
    Disc start;
    start.pattern = c.pattern;
    start.centreX = c.speed > 0 ? 120.0 : 360.0;
    MovingDisc moving(stepped, start, c.speed, c.fps, 3);
    const int frames = 3 + static_cast<int>(std::lround(10 * c.fps / 60.0));
    for (int frame = 0; frame < frames; ++frame) ASSERT_TRUE(moving.Frame());

    const Picture body = Body(stepped);
    const Picture field = MaskField(stepped);
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    float farAway = 0.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float g = field.At(x, y)[1];
            const bool counted = c.region == Region::Inside ? g > 0.5f : g > 0.2f && g < 0.8f;
            if (counted) {
                sumX += body.At(x, y)[0];
                sumY += body.At(x, y)[1];
                ++count;
            }
            const double distance =
                std::hypot(x + 0.5 - moving.Current().centreX, y + 0.5 - moving.Current().centreY);
            if (distance > moving.Current().radius + 80.0)
                farAway = std::max({farAway, std::fabs(body.At(x, y)[0]), std::fabs(body.At(x, y)[1])});
        }
    ASSERT_GT(count, 100);
    const double vx = sumX / count;
    const double vy = sumY / count;
    EXPECT_GT(vx / c.speed, c.low) << c.name << ": mean vx " << vx << " for " << c.speed << " uv/s";
    EXPECT_LT(vx / c.speed, c.high) << c.name << ": mean vx " << vx << " for " << c.speed << " uv/s";
    EXPECT_LT(std::fabs(vy), 0.05 * std::fabs(c.speed)) << c.name << ": mean vy " << vy;
    EXPECT_LT(farAway, 0.05 * std::fabs(c.speed)) << c.name << ": velocity far from the disc";
}

INSTANTIATE_TEST_SUITE_P(
    Physics, DiscVelocity,
    ::testing::Values(
        VelocityCase{"stripes right", Pattern::Stripes, 0.1, 60.0, 0.0f, Region::Inside, 0.9, 1.05},
        VelocityCase{"stripes right faster", Pattern::Stripes, 0.2, 60.0, 0.0f, Region::Inside, 0.85, 1.05},
        VelocityCase{"stripes left", Pattern::Stripes, -0.15, 60.0, 0.0f, Region::Inside, 0.9, 1.05},
        VelocityCase{"stripes at 30 fps", Pattern::Stripes, 0.1, 30.0, 0.0f, Region::Inside, 0.85, 1.05},
        VelocityCase{"waves right", Pattern::Waves, 0.1, 60.0, 0.0f, Region::Inside, 0.85, 1.05},
        VelocityCase{"stripes with Edge_Smooth", Pattern::Stripes, 0.1, 60.0, 0.8f, Region::Inside, 0.85,
                     1.05},
        VelocityCase{"plain disc rim", Pattern::Plain, 0.15, 60.0, 0.0f, Region::Rim, 0.7, 1.0}),
    [](const auto& info) { return CaseName(info.param.name); });

// A band of texels that stays inside the disc while the disc moves 54 pixels: their velocity steps from 0
// to the disc's speed once, so their springs get one kick and ring. The band is one stripe wavelength
// wide: as the stripes pass, the flow at one texel ripples by a few % at 3 Hz, and over a whole wavelength
// those ripples cancel, leaving the spring's own ringing.
TEST_F(BodyPhysicsTest, SpringSwingsAgainstTheStartOvershootsAndSettles) {
    constexpr int kBandX0 = 142;
    constexpr int kBandWidth = 16;
    constexpr int kBandY = 60;
    constexpr int kStill = 3;
    constexpr int kFrames = 70;
    const double dt = 1.0 / 60.0;
    SteppedHost stepped(kW, kH);
    Unsmoothed(stepped);
    stepped.host.SetParameter("Inertia", 1.0f);
    Disc start;
    start.radius = 44.0;
    MovingDisc moving(stepped, start, 0.1, 60.0, kStill);

    std::vector<double> displacement;  // mean D.x over the band, one per frame
    Picture previousBody(kW, kH), previousSpring(kW, kH);
    double largestCrossAxis = 0.0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        ASSERT_TRUE(moving.Frame());
        const Picture body = Body(stepped);
        const Picture spring = Spring(stepped);
        double sum = 0.0;
        for (int x = kBandX0; x < kBandX0 + kBandWidth; ++x) {
            const Rgba b = body.At(x, kBandY);
            const Rgba v = spring.At(x, kBandY);
            if (frame <= 2) {
                EXPECT_EQ(b[2], 0.0f) << "warm-up frame " << frame;
                EXPECT_EQ(v[0], 0.0f) << "warm-up frame " << frame;
            } else {
                // One step of the spring on the CPU from the state the GPU kept. Half-float state: the
                // velocity (about 0.1) is stored to 3e-5, so the acceleration is known to about 4e-3 and
                // the spring velocity it drives to 2e-4 a frame.
                const Rgba pb = previousBody.At(x, kBandY);
                const Rgba pv = previousSpring.At(x, kBandY);
                const double acc = std::clamp((b[0] - pb[0]) / dt, -6.0, 6.0);
                const double sv = pv[0] + (-kStiffness * pb[2] - kDamping * pv[0] - 3.0 * acc) * dt;
                const double d = std::clamp(pb[2] + sv * dt, -0.08, 0.08);
                EXPECT_NEAR(v[0], sv, 5e-4) << "spring velocity at x " << x << ", frame " << frame;
                EXPECT_NEAR(b[2], d, 2e-5) << "displacement at x " << x << ", frame " << frame;
            }
            sum += b[2];
            largestCrossAxis = std::max(largestCrossAxis, std::fabs(static_cast<double>(b[3])));
        }
        displacement.push_back(sum / kBandWidth);
        previousBody = body;
        previousSpring = spring;
    }

    for (int frame = 0; frame < kStill; ++frame)
        EXPECT_EQ(displacement[frame], 0.0) << "still, frame " << frame + 1;
    // Extremes between sign changes, and the sign changes themselves (interpolated, in frames).
    std::vector<double> extremes{0.0};
    std::vector<double> crossings;
    for (size_t i = kStill; i < displacement.size(); ++i) {
        const double d = displacement[i];
        if (i > kStill && d * displacement[i - 1] < 0.0) {
            crossings.push_back(static_cast<double>(i) - d / (d - displacement[i - 1]));
            extremes.push_back(0.0);
        }
        if (std::fabs(d) > std::fabs(extremes.back())) extremes.back() = d;
    }
    ASSERT_GE(extremes.size(), 3u) << "no overshoot";
    ASSERT_GE(crossings.size(), 3u);
    const double first = extremes[0];
    EXPECT_LT(first, -0.01) << "the disc starts to the right: the displacement swings left first";
    // Each swing exp(-0.35 pi / sqrt(1 - 0.35^2)) = 0.31 of the one before (0.30 with the semi-implicit
    // step at 60 fps). The kick is not a clean impulse (the velocity settles over a few frames): within
    // 0.2 to 0.45.
    std::vector<double> ratios;
    for (size_t i = 1; i < 3; ++i) {
        ratios.push_back(-extremes[i] / extremes[i - 1]);
        EXPECT_GT(ratios.back(), 0.2) << "swing " << i + 1;
        EXPECT_LT(ratios.back(), 0.45) << "swing " << i + 1;
    }
    // Sign changes half a damped period apart: pi / (sqrt(101) sqrt(1 - 0.35^2)) = 0.334 s = 20 frames
    // (1.5 Hz; 1.6 Hz undamped); the semi-implicit step at 60 fps shortens it to 19.5 frames. The kick's
    // ramp shifts the first change, not the spacing: within 10 %.
    const double halfPeriod = kPi / (std::sqrt(kStiffness) * std::sqrt(1.0 - 0.35 * 0.35)) * 60.0;
    EXPECT_NEAR(crossings[1] - crossings[0], halfPeriod, 0.1 * halfPeriod);
    EXPECT_NEAR(crossings[2] - crossings[1], halfPeriod, 0.1 * halfPeriod);
    double lastSwing = 0.0;
    for (size_t i = displacement.size() - 10; i < displacement.size(); ++i)
        lastSwing = std::max(lastSwing, std::fabs(displacement[i]));
    EXPECT_LT(lastSwing, 0.05 * std::fabs(first)) << "settled within a second";
    // Vertical stripes give the flow nothing to read across the motion: the spring stays on its axis.
    EXPECT_LT(largestCrossAxis, 0.02 * std::fabs(first));
}

// During the first two frames after the fields are made nothing moves, though the disc does; the spring
// pair records the signal the next frame's flow needs.
TEST_F(BodyPhysicsTest, WarmUpHoldsEverythingStill) {
    SteppedHost stepped(kW, kH);
    Unsmoothed(stepped);
    MovingDisc moving(stepped, Disc{}, 0.2, 60.0, 0);
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(moving.Frame());
        const Picture body = Body(stepped);
        const Picture spring = Spring(stepped);
        const Picture field = MaskField(stepped);
        const int cx = static_cast<int>(moving.Current().centreX);
        if (frame <= 2) {
            EXPECT_EQ(scenetest::MaxAbs(body, 0, 4), 0.0f) << "velocity and displacement, frame " << frame;
            EXPECT_EQ(scenetest::MaxAbs(spring, 0, 2), 0.0f) << "spring velocity, frame " << frame;
        } else {
            EXPECT_GT(scenetest::MaxAbs(body, 0, 1), 0.05f) << "the first warm frame measures the motion";
        }
        // Linear filtering a hair off the texel centre blends in a trace of the neighbour (the stripes
        // change the luma by up to 0.14 a texel): within a half-float step or two.
        EXPECT_NEAR(spring.At(cx, 60)[2], field.At(cx, 60)[1], 1e-3f)
            << "soft mask recorded, frame " << frame;
        EXPECT_NEAR(spring.At(cx, 60)[3], field.At(cx, 60)[3], 1e-3f) << "luma recorded, frame " << frame;
        EXPECT_GT(spring.At(cx, 60)[2], 0.9f);
    }
}

// Inertia scales the spring's drive and nothing else: 0 leaves the displacement at 0 and the output
// undisplaced while the disc moves, 2 doubles the displacement of 1. With Mix 0 the effect draws its input
// at its own sampling coordinate, so the output shows where that coordinate was displaced.
TEST_F(BodyPhysicsTest, InertiaScalesTheDisplacementAndZeroLeavesTheOutputAlone) {
    constexpr int kFrames = 12;  // the first swing peaks 8 frames after the start
    const float inertias[3] = {0.0f, 1.0f, 2.0f};
    std::vector<Picture> bodies[3];
    std::vector<Picture> outputs[3];
    std::vector<Picture> inputs;
    for (int run = 0; run < 3; ++run) {
        SteppedHost stepped(kW, kH);
        Unsmoothed(stepped);
        stepped.host.SetParameter("Mix", 0.0f);
        stepped.host.SetParameter("Inertia", inertias[run]);
        MovingDisc moving(stepped, Disc{}, 0.15, 60.0, 3);
        for (int frame = 0; frame < kFrames; ++frame) {
            ASSERT_TRUE(moving.Frame());
            bodies[run].push_back(Body(stepped));
            outputs[run].push_back(stepped.host.ReadOutput());
            if (run == 0) inputs.push_back(DiscPicture(moving.Current()));
        }
    }
    float largestD = 0.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string at = "frame" + std::to_string(frame + 1);
        EXPECT_EQ(scenetest::MaxAbs(bodies[0][frame], 2, 2), 0.0f)
            << "Inertia 0 drives no displacement, " << at;
        // Without displacement the output is the input as it is (float target, nearest-filtered input). The
        // effect takes alpha at or below 1e-4 as empty, so the faintest fringe of the soft edge (colour up
        // to 7e-5) comes out as 0.
        EXPECT_TRUE(scenetest::PicturesMatch(outputs[0][frame], inputs[frame], 1e-4, 1e-7, "inertia0_" + at));
        float worstVelocity = 0.0f, worstDouble = 0.0f;
        for (size_t i = 0; i < bodies[1][frame].pixels.size(); i += 4) {
            for (int c = 0; c < 2; ++c) {
                const float v0 = bodies[0][frame].pixels[i + c];
                worstVelocity = std::max({worstVelocity, std::fabs(bodies[1][frame].pixels[i + c] - v0),
                                          std::fabs(bodies[2][frame].pixels[i + c] - v0)});
                const float d1 = bodies[1][frame].pixels[i + 2 + c];
                worstDouble =
                    std::max(worstDouble, std::fabs(bodies[2][frame].pixels[i + 2 + c] - 2.0f * d1));
                largestD = std::max(largestD, std::fabs(d1));
            }
        }
        EXPECT_EQ(worstVelocity, 0.0f) << "the velocities do not depend on Inertia, " << at;
        // Half floats, displacements up to 0.04: a few steps of 3e-5 from rounding at every frame.
        EXPECT_LT(worstDouble, 2e-4f) << "Inertia 2 doubles the displacement, " << at;
    }
    EXPECT_GT(largestD, 0.01f) << "the disc's start kicked the spring";
    // Where the displacement is well above the wrapper's dead zone the output shifts visibly.
    for (int run : {1, 2}) {
        const int last = kFrames - 1;
        EXPECT_GT(scenetest::MaxDifference(outputs[run][last], inputs[last]), 0.05f)
            << "Inertia " << inertias[run] << " displaces the output";
    }
}

struct LowPassCase {
    const char* name;
    int width, height;
    float renderScale;  // option value: 1 Full, 3 50%
    float inertia;
    int runsPerFrame;
};

class LargeOutputLowPass : public BodyPhysicsTest, public ::testing::WithParamInterface<LowPassCase> {};

// The displacement is low-passed once per frame into the inertia field only when the internal render size
// has more than 4 000 000 pixels (and Inertia is on); otherwise the wrapper does it per pixel.
TEST_P(LargeOutputLowPass, RunsOnlyAboveFourMillionPixels) {
    const LowPassCase& c = GetParam();
    SteppedHost stepped(c.width, c.height);
    Unsmoothed(stepped);
    stepped.host.SetParameter("Render_Scale", c.renderScale);
    stepped.host.SetParameter("Inertia", c.inertia);
    stepped.host.SetParameter("Mix", 0.0f);  // the effect shows its input at its sampling coordinate
    // A small input: the stage under test depends on the render size only.
    const Picture input(64, 40, {0.4f, 0.5f, 0.6f, 1.0f});
    for (int frame = 1; frame <= 2; ++frame) {
        const int before = stepped.host.Effect().Physics().LowPassRuns();
        ASSERT_TRUE(stepped.Frame(input));
        EXPECT_EQ(stepped.host.Effect().Physics().LowPassRuns() - before, c.runsPerFrame)
            << c.name << ", frame " << frame;
    }
    // One pixel: reading back the whole output would cost more than the frame.
    float centre[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, stepped.host.HostFramebuffer());
    glReadPixels(c.width / 2, c.height / 2, 1, 1, GL_RGBA, GL_FLOAT, centre);
    const Rgba expected = input.At(0, 0);
    // The reduced route renders into an 8-bit target: half a step.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(centre[i], expected[i], 0.5f / 255.0f + 1e-5f)
            << c.name << ": a still input, undisplaced";
}

INSTANTIATE_TEST_SUITE_P(Physics, LargeOutputLowPass,
                         ::testing::Values(LowPassCase{"2560x1600 is 4096000 pixels", 2560, 1600, 1, 1.0f, 1},
                                           LowPassCase{"2500x1600 is exactly 4000000", 2500, 1600, 1, 1.0f,
                                                       0},
                                           LowPassCase{"1920x1080", 1920, 1080, 1, 1.0f, 0},
                                           LowPassCase{"2560x1600 with Inertia 0", 2560, 1600, 1, 0.0f, 0},
                                           LowPassCase{"2560x1600 rendered at 50%", 2560, 1600, 3, 1.0f, 0}),
                         [](const auto& info) { return CaseName(info.param.name); });

struct StepCase {
    const char* name;
    std::vector<double> hostTimes;  // one per frame; negative: the host sets no time
    std::vector<double> steps;      // the frame step each frame measures
};

class FrameStep : public BodyPhysicsTest, public ::testing::WithParamInterface<StepCase> {};

// The step the physics integrates with, from the host's clock.
TEST_P(FrameStep, FromTheHostClockWithinItsLimits) {
    const StepCase& c = GetParam();
    fxtest::TestHost host(480, 16);
    ASSERT_TRUE(host.Ok());
    host.SetInput(Picture(32, 8, {0.5f, 0.5f, 0.5f, 1.0f}));
    for (size_t frame = 0; frame < c.hostTimes.size(); ++frame) {
        if (c.hostTimes[frame] >= 0.0) host.SetTime(c.hostTimes[frame]);
        ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess);
        EXPECT_NEAR(host.Effect().GetFrameStep(), c.steps[frame], 1e-6) << c.name << ", frame " << frame + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, FrameStep,
    ::testing::Values(
        StepCase{"60 fps", {5.0, 5.0 + 1 / 60.0, 5.0 + 2 / 60.0}, {1 / 60.0, 1 / 60.0, 1 / 60.0}},
        StepCase{"30 fps", {5.0, 5.0 + 1 / 30.0, 5.0 + 2 / 30.0}, {1 / 60.0, 1 / 30.0, 1 / 30.0}},
        StepCase{"time stands still", {5.0, 5.0, 5.0}, {1 / 60.0, 1 / 60.0, 1 / 60.0}},
        StepCase{"time runs backwards", {5.0, 4.5, 4.5 + 1 / 30.0}, {1 / 60.0, 1 / 60.0, 1 / 30.0}},
        StepCase{"a jump of a second", {5.0, 6.0}, {1 / 60.0, 1 / 15.0}},
        StepCase{"a millisecond", {5.0, 5.001}, {1 / 60.0, 1 / 240.0}},
        StepCase{"never set", {-1.0, -1.0, -1.0}, {1 / 60.0, 1 / 60.0, 1 / 60.0}}),
    [](const auto& info) { return CaseName(info.param.name); });

// Bilinear sample of channels b, a of a field at uv, clamped to the edge, as the GPU filters a target.
std::array<double, 2> SampleDisplacement(const Picture& field, double u, double v) {
    const double x = std::clamp(u, 0.0, 1.0) * field.width - 0.5;
    const double y = std::clamp(v, 0.0, 1.0) * field.height - 0.5;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    std::array<double, 2> sum{0.0, 0.0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double w = (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy);
            const Rgba t =
                field.At(std::clamp(x0 + i, 0, field.width - 1), std::clamp(y0 + j, 0, field.height - 1));
            sum[0] += w * t[2];
            sum[1] += w * t[3];
        }
    return sum;
}

// The once-per-frame low-pass on its own: a known displacement field written into the newest body
// texture, the pass run, the result against the nine-tap sunflower computed on the CPU.
TEST_F(BodyPhysicsTest, LowPassIsTheNineTapSunflowerMean) {
    constexpr int kFieldH = 300;  // the grid of a 2560 x 1600 output
    const float aspYX = 1600.0f / 2560.0f;
    ffglex::ScreenQuad quad;
    fx::BodyPhysics physics;
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(physics.Compile(true));
    ASSERT_TRUE(physics.Allocate(fx::kFieldWidth, kFieldH, true));
    ASSERT_TRUE(physics.HasInertiaField());
    // Displacements with detail at the sunflower's scale (radius 0.04 of the height, 0.025 of the width)
    // and a step, so a wrong tap position, weight or aspect shows.
    Picture body(fx::kFieldWidth, kFieldH);
    for (int y = 0; y < kFieldH; ++y)
        for (int x = 0; x < fx::kFieldWidth; ++x) {
            const double u = (x + 0.5) / fx::kFieldWidth, v = (y + 0.5) / kFieldH;
            body.Set(x, y,
                     {0.0f, 0.0f, static_cast<float>(0.03 * std::sin(2.0 * kPi * u / 0.05)),
                      static_cast<float>((u > 0.5 ? 0.02 : -0.01) + 0.01 * std::cos(2.0 * kPi * v / 0.08))});
        }
    glBindTexture(GL_TEXTURE_2D, physics.VelocityTexture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, body.width, body.height, GL_RGBA, GL_FLOAT, body.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const Picture stored = fxtest::ReadTexture(physics.VelocityTexture());  // as half floats

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    physics.LowPass(quad, aspYX);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    EXPECT_EQ(physics.LowPassRuns(), 1);
    const Picture got = fxtest::ReadTexture(physics.InertiaTexture());

    Picture expected(fx::kFieldWidth, kFieldH);
    for (int y = 0; y < kFieldH; ++y)
        for (int x = 0; x < fx::kFieldWidth; ++x) {
            const double u = (x + 0.5) / fx::kFieldWidth, v = (y + 0.5) / kFieldH;
            std::array<double, 2> sum = SampleDisplacement(stored, u, v);
            sum[0] *= 2.0;
            sum[1] *= 2.0;
            for (int k = 1; k < 9; ++k) {
                const double angle = 2.39996 * k;
                const double radius = 0.04 * std::sqrt(k / 8.0);
                const auto tap = SampleDisplacement(stored, u + std::cos(angle) * radius * aspYX,
                                                    v + std::sin(angle) * radius);
                sum[0] += tap[0];
                sum[1] += tap[1];
            }
            expected.Set(x, y,
                         {static_cast<float>(sum[0] / 10.0), static_cast<float>(sum[1] / 10.0), 0.0f, 1.0f});
        }
    // Half-float result (values up to 0.03: steps of 3e-5) and the GPU's 8-bit bilinear weights (a ramp of
    // 0.03 over a texel weighs to about 1e-4).
    EXPECT_TRUE(scenetest::PicturesMatch(got, expected, 3e-4, 3e-5, "inertia_low_pass"));
    physics.Release();
    quad.Release();
}

}  // namespace
