// Body physics read back after real frames: a rigid figure moving at known speeds, the subject's velocity
// and the inertial spring that rides it, the warm-up, Inertia, and when the large-output low-pass runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "framework/RenderSize.h"
#include "framework/fields/BodyPhysics.h"
#include "glhelpers/ScreenQuad.h"
#include "tests/gl/SceneAnalysisSupport.h"

using fxtest::CaseName;
using fxtest::Picture;
using fxtest::Rgba;
using fxtest::SteppedHost;

namespace {

// 480 x 120 viewport and input: the field grid is 480 x 120, one input pixel per field texel, and one field
// uv in x is 480 pixels. (The physics runs every frame on the whole grid; 120 rows keep that affordable.)
constexpr int kW = 480;
constexpr int kH = 120;
constexpr double kPi = 3.14159265358979;

class BodyPhysicsTest : public fxtest::SceneAnalysisTest {};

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

// Drives a disc: still for the first frames, then moving sideways at a constant speed, then (when given a
// number of moving frames) stopping dead.
class MovingDisc {
public:
    MovingDisc(SteppedHost& stepped, const Disc& start, double speedUvPerSecond, double fps, int stillFrames,
               int movingFrames = -1)
        : stepped(stepped),
          disc(start),
          pixelsPerFrame(speedUvPerSecond * kW / fps),
          stillFrames(stillFrames),
          movingFrames(movingFrames) {}

    ::testing::AssertionResult Frame() {
        if (frame >= stillFrames && (movingFrames < 0 || frame < stillFrames + movingFrames))
            disc.centreX += pixelsPerFrame;
        ++frame;
        return stepped.Frame(DiscPicture(disc));
    }
    const Disc& Current() const { return disc; }

private:
    SteppedHost& stepped;
    Disc disc;
    double pixelsPerFrame;
    int stillFrames;
    int movingFrames;
    int frame = 0;
};

Picture Body(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().PhysicsTexture());
}
Picture MaskField(const SteppedHost& stepped) {
    return fxtest::ReadTexture(stepped.host.Effect().MaskFieldTexture());
}

// The subject's state as the framework keeps it on the GPU.
struct SubjectState {
    std::array<double, 2> displacement, springVelocity;  // uv, uv/s
    std::array<double, 2> velocity, smoothed;            // as the spring saw it, before the noise gate
    std::array<double, 2> centre;                        // uv
    double mass;
    std::array<double, 2> raw, rawBefore;  // the centre's raw velocity this frame and the frame before
    double apart;                          // 0: rides as one piece; 1: each moving thing on its own
    std::array<double, 2> ridden;          // the velocity the spring rides, with play
    std::array<std::array<double, 2>, 11> history;  // the last eleven raw velocities, newest first
};

SubjectState Subject(const SteppedHost& stepped) {
    const Picture s = fxtest::ReadTexture(stepped.host.Effect().Physics().Subject().StateTexture());
    const Rgba t0 = s.At(0, 0), t1 = s.At(1, 0), t2 = s.At(2, 0), t3 = s.At(3, 0), t4 = s.At(4, 0);
    SubjectState state{{t0[0], t0[1]},
                       {t0[2], t0[3]},
                       {t1[0], t1[1]},
                       {t1[2], t1[3]},
                       {t2[0], t2[1]},
                       t2[2],
                       {t3[0], t3[1]},
                       {t3[2], t3[3]},
                       t2[3],
                       {t4[0], t4[1]},
                       {}};
    for (int slot = 0; slot < 11; ++slot) {
        const Rgba t = s.At(5 + slot / 2, 0);
        state.history[slot] =
            slot % 2 == 0 ? std::array<double, 2>{t[0], t[1]} : std::array<double, 2>{t[2], t[3]};
    }
    return state;
}

// Edge_Smooth 0: no stabilised copy and no field smoothing, so the flow sees the disc where it is.
void Unsmoothed(SteppedHost& stepped) {
    stepped.host.SetParameter("Edge_Smooth", 0.0f);
}

// Alpha-weighted mean x of a picture, in pixels.
double CentroidX(const Picture& picture) {
    double sum = 0.0, weight = 0.0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double a = picture.At(x, y)[3];
            sum += a * (x + 0.5);
            weight += a;
        }
    return weight > 0.0 ? sum / weight : 0.0;
}

constexpr double kStiffness = 101.0;
const double kDamping = 2.0 * 0.35 * std::sqrt(kStiffness);
constexpr double kDrive = 0.8;  // the spring's drive per unit of acceleration and of Inertia

struct VelocityCase {
    const char* name;
    Pattern pattern;
    double speed;  // uv / s, positive to the right
    double fps;
    float edgeSmooth;
};

class RigidFigureVelocity : public BodyPhysicsTest, public ::testing::WithParamInterface<VelocityCase> {};

// The body velocity is in field uv per second, and the field spans the picture: a disc moving s picture
// widths per second should read vx = s inside it, whether it carries texture or is plain (then only its rim
// has structure and the inside follows the subject's own velocity), from 0.4 to 8 field texels a frame.
// Read half a second after the start, so the velocity has settled.
TEST_P(RigidFigureVelocity, ReadsTheTrueSpeedInsideIt) {
    const VelocityCase& c = GetParam();
    SteppedHost stepped(kW, kH, c.fps);
    stepped.host.SetParameter("Edge_Smooth", c.edgeSmooth);
    Disc start;
    start.pattern = c.pattern;
    start.centreX = c.speed > 0 ? 80.0 : 400.0;
    constexpr int kStill = 3;
    MovingDisc moving(stepped, start, c.speed, c.fps, kStill);
    const int frames = kStill + static_cast<int>(std::lround(0.5 * c.fps));
    for (int frame = 0; frame < frames; ++frame) ASSERT_TRUE(moving.Frame());

    const Picture body = Body(stepped);
    const Picture field = MaskField(stepped);
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    float farAway = 0.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (field.At(x, y)[1] > 0.5f) {
                sumX += body.At(x, y)[0];
                sumY += body.At(x, y)[1];
                ++count;
            }
            // Away from the whole path the disc swept (where it passed, the velocity fades at 4 / s).
            const double pathX = std::clamp(x + 0.5, std::min(start.centreX, moving.Current().centreX),
                                            std::max(start.centreX, moving.Current().centreX));
            const double distance = std::hypot(x + 0.5 - pathX, y + 0.5 - moving.Current().centreY);
            if (distance > moving.Current().radius + 80.0)
                farAway = std::max({farAway, std::fabs(body.At(x, y)[0]), std::fabs(body.At(x, y)[1])});
        }
    ASSERT_GT(count, 100);
    const double vx = sumX / count;
    const double vy = sumY / count;
    EXPECT_NEAR(vx / c.speed, 1.0, 0.2) << c.name << ": mean vx " << vx << " for " << c.speed << " uv/s";
    EXPECT_LT(std::fabs(vy), 0.05 * std::fabs(c.speed)) << c.name << ": mean vy " << vy;
    EXPECT_LT(farAway, 0.05 * std::fabs(c.speed)) << c.name << ": velocity far from the disc's path";
    // The subject's own velocity, from its centre of mass: a rigid disc's is exact but for the low-pass.
    const SubjectState subject = Subject(stepped);
    // The median passes the step five frames late; then one low-pass of 0.06 s.
    const double t = std::max(0.0, (frames - kStill - 1 - 5) / c.fps) / 0.06;
    const double settled = 1.0 - std::exp(-t);
    EXPECT_NEAR(subject.velocity[0] / c.speed, settled, 0.05) << c.name << ": subject velocity";
    EXPECT_LT(std::fabs(subject.velocity[1]), 0.02 * std::fabs(c.speed)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, RigidFigureVelocity,
    ::testing::Values(VelocityCase{"plain slow", Pattern::Plain, 0.05, 60.0, 0.0f},
                      VelocityCase{"plain at 30 fps", Pattern::Plain, 0.2, 30.0, 0.0f},
                      VelocityCase{"plain 8 texels a frame", Pattern::Plain, 0.5, 30.0, 0.0f},
                      VelocityCase{"plain leftwards", Pattern::Plain, -0.3, 60.0, 0.0f},
                      VelocityCase{"stripes", Pattern::Stripes, 0.1, 60.0, 0.0f},
                      VelocityCase{"stripes 4 texels a frame", Pattern::Stripes, 0.5, 60.0, 0.0f},
                      VelocityCase{"stripes 8 texels a frame", Pattern::Stripes, 0.5, 30.0, 0.0f},
                      VelocityCase{"waves slow at 30 fps", Pattern::Waves, 0.05, 30.0, 0.0f},
                      VelocityCase{"waves", Pattern::Waves, 0.3, 60.0, 0.0f},
                      VelocityCase{"stripes with Edge_Smooth", Pattern::Stripes, 0.2, 60.0, 0.8f}),
    [](const auto& info) { return CaseName(info.param.name); });

// A figure that never moves reads no motion at all: not a trace of velocity or displacement anywhere.
TEST_F(BodyPhysicsTest, AStillFigureReadsExactlyNothing) {
    SteppedHost stepped(kW, kH);
    stepped.host.SetParameter("Inertia", 2.0f);
    Disc disc;
    disc.pattern = Pattern::Waves;
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(stepped.Frame(DiscPicture(disc)));
    EXPECT_EQ(fxtest::MaxAbs(Body(stepped), 0, 4), 0.0f);
    const SubjectState subject = Subject(stepped);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(subject.velocity[axis], 0.0);
        EXPECT_EQ(subject.displacement[axis], 0.0);
    }
    EXPECT_NEAR(subject.centre[0], 120.0 / kW, 1e-4);
    EXPECT_NEAR(subject.centre[1], 0.5, 1e-4);
}

// The median of the eleven newest raw velocities along one axis, as the subject's filter takes it.
double Median11(const SubjectState& now, int axis) {
    std::array<double, 11> values{};
    for (int i = 0; i < 11; ++i) values[i] = now.history[i][axis];
    std::nth_element(values.begin(), values.begin() + 5, values.end());
    return values[5];
}

// The subject's state steps on the GPU exactly as written: the centre's velocity, its median and low-pass,
// the noise gate, and the spring driven by the change of the velocity it saw. Every texel of physField
// carries the subject's one displacement. Checked frame by frame against the same step on the CPU from the
// state the GPU kept (single-precision floats: far below the tolerances).
TEST_F(BodyPhysicsTest, SubjectSpringStepsFromTheCentreOfMass) {
    constexpr int kStill = 3;
    constexpr int kMoving = 30;
    constexpr int kFrames = 80;
    const double dt = 1.0 / 60.0;
    SteppedHost stepped(kW, kH);
    Unsmoothed(stepped);
    stepped.host.SetParameter("Inertia", 1.0f);
    MovingDisc moving(stepped, Disc{}, 0.5, 60.0, kStill, kMoving);
    SubjectState previous{};
    double largest = 0.0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        ASSERT_TRUE(moving.Frame());
        const SubjectState now = Subject(stepped);
        const std::string at = "frame " + std::to_string(frame);
        if (frame <= 2) {
            EXPECT_EQ(now.velocity[0], 0.0) << "warm-up, " << at;
            EXPECT_EQ(now.displacement[0], 0.0) << "warm-up, " << at;
        } else {
            const double alpha = 1.0 - std::exp(-dt / 0.06);
            std::array<double, 2> smoothed{}, gated{};
            for (int axis = 0; axis < 2; ++axis) {
                const double raw = (now.centre[axis] - previous.centre[axis]) / dt;
                EXPECT_NEAR(now.raw[axis], raw, 1e-3) << "raw velocity, " << at;
                EXPECT_EQ(now.history[0][axis], now.raw[axis]) << "the history's newest, " << at;
                for (int slot = 1; slot < 11; ++slot)
                    EXPECT_EQ(now.history[slot][axis], previous.history[slot - 1][axis]) << "history, " << at;
                const double median = Median11(now, axis);
                smoothed[axis] = previous.smoothed[axis] + (median - previous.smoothed[axis]) * alpha;
                EXPECT_NEAR(now.smoothed[axis], smoothed[axis], 1e-5) << "smoothed velocity, " << at;
            }
            const double speed = std::hypot(now.smoothed[0], now.smoothed[1]);
            for (int axis = 0; axis < 2; ++axis) {
                gated[axis] = now.smoothed[axis] * Smoothstep(0.015, 0.035, speed);
                EXPECT_NEAR(now.velocity[axis], gated[axis], 1e-5) << "gated velocity, " << at;
            }
            // The play: the velocity the spring rides moves only when the gated one leaves a band around it,
            // and is pulled to it slowly near rest.
            constexpr double kPlay = 0.07;
            const double gap = std::hypot(gated[0] - previous.ridden[0], gated[1] - previous.ridden[1]);
            const double atRest = 1.0 - Smoothstep(0.5 * kPlay, kPlay, std::hypot(gated[0], gated[1]));
            const double pull = (1.0 - std::exp(-dt / 0.5)) * atRest;
            for (int axis = 0; axis < 2; ++axis) {
                double ridden = previous.ridden[axis];
                if (gap > kPlay) ridden = gated[axis] - (gated[axis] - previous.ridden[axis]) * (kPlay / gap);
                ridden += (gated[axis] - ridden) * pull;
                EXPECT_NEAR(now.ridden[axis], ridden, 1e-5) << "velocity the spring rides, " << at;
                const double acc = std::clamp((now.ridden[axis] - previous.ridden[axis]) / dt, -6.0, 6.0);
                const double sv = previous.springVelocity[axis] +
                                  (-kStiffness * previous.displacement[axis] -
                                   kDamping * previous.springVelocity[axis] - kDrive * acc) *
                                      dt;
                const double d = std::clamp(previous.displacement[axis] + sv * dt, -0.08, 0.08);
                EXPECT_NEAR(now.springVelocity[axis], sv, 1e-4) << "spring velocity, " << at;
                EXPECT_NEAR(now.displacement[axis], d, 1e-6) << "displacement, " << at;
            }
            EXPECT_LT(now.apart, 0.05) << "one disc on transparency rides as one piece, " << at;
        }
        // One displacement for the whole grid, as half floats.
        const Picture body = Body(stepped);
        float worst = 0.0f;
        for (int y = 0; y < body.height; ++y)
            for (int x = 0; x < body.width; ++x)
                for (int axis = 0; axis < 2; ++axis)
                    worst = std::max(worst, std::fabs(body.At(x, y)[2 + axis] -
                                                      static_cast<float>(now.displacement[axis])));
        EXPECT_LE(worst, 1e-3f * static_cast<float>(std::fabs(now.displacement[0])) + 1e-7f)
            << "physField carries the subject's displacement everywhere, " << at;
        largest = std::max(largest, std::fabs(now.displacement[0]));
        previous = now;
    }
    EXPECT_GT(largest, 0.01) << "the start and the stop drove the spring";
}

// What the user sees: with Mix 0 the effect draws its input at its displaced sampling coordinate, so the
// output's centroid minus the input's is the visible shift. A textured disc stands, moves steadily for
// a second and stops dead: the shift swings against the start (the figure lags), overshoots at the stop,
// springs back with each swing a fraction of the one before, and comes to rest at exactly 0: the output
// is the input again, to the pixel, and stays so.
TEST_F(BodyPhysicsTest, VisibleShiftLagsOvershootsAndSettles) {
    constexpr int kStill = 5;
    constexpr int kMoving = 60;
    constexpr int kFrames = 240;
    SteppedHost stepped(kW, kH);
    Unsmoothed(stepped);  // the output can then equal the input exactly
    stepped.host.SetParameter("Mix", 0.0f);
    stepped.host.SetParameter("Inertia", 1.0f);
    Disc start;
    start.pattern = Pattern::Waves;
    start.centreX = 150.0;
    MovingDisc moving(stepped, start, 0.4, 60.0, kStill, kMoving);
    std::vector<double> shift;         // pixels, per frame
    std::vector<double> displacement;  // the subject's D.x, per frame
    int exactFrames = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        ASSERT_TRUE(moving.Frame());
        const Picture output = stepped.host.ReadOutput();
        const Picture input = DiscPicture(moving.Current());
        shift.push_back(CentroidX(output) - CentroidX(input));
        displacement.push_back(Subject(stepped).displacement[0]);
        if (frame > kFrames - 30) {
            // The effect takes alpha at or below 1e-4 as empty: the faintest fringe comes out as 0.
            EXPECT_TRUE(fxtest::PicturesMatch(output, input, 1e-4, 1e-7, "at_rest"))
                << "frame " << frame << ": at rest the output is the input";
            ++exactFrames;
        }
    }
    EXPECT_EQ(exactFrames, 30);
    const auto extreme = [&](const std::vector<double>& values, int from, int to, bool lowest) {
        double best = 0.0;
        for (int i = from; i < to; ++i) best = lowest ? std::min(best, values[i]) : std::max(best, values[i]);
        return best;
    };
    const int stop = kStill + kMoving;
    // The figure lags when it starts: its picture is left behind (the shift is against the motion).
    EXPECT_LT(extreme(shift, kStill, stop, true), -3.0) << "lag at the start";
    // It overshoots when it stops.
    EXPECT_GT(extreme(shift, stop, stop + 40, false), 3.0) << "overshoot at the stop";

    // The spring rings down after the stop: extremes between sign changes of D, from the overshoot's peak
    // on (the low-passed stop reaches the spring over a few tenths of a second).
    size_t peak = stop;
    for (size_t i = stop; i < displacement.size(); ++i)
        if (displacement[i] > displacement[peak]) peak = i;
    std::vector<double> extremes{0.0};
    for (size_t i = peak; i < displacement.size(); ++i) {
        const double d = displacement[i], p = displacement[i - 1];
        if (d * p < 0.0) extremes.push_back(0.0);
        if (std::fabs(d) > std::fabs(extremes.back())) extremes.back() = d;
    }
    ASSERT_GE(extremes.size(), 2u) << "no swing back after the overshoot";
    EXPECT_GT(extremes[0], 0.01) << "overshoot in D";
    // The free spring's swings are exp(-0.35 pi / sqrt(1 - 0.35^2)) = 0.31 of the one before; the low-passed
    // stop still pushes during the first swing back, so 0.15..0.5 for every swing of note (5 % of the first).
    std::printf("swings in D after the stop:");
    for (double e : extremes) std::printf(" %.4f", e);
    std::printf("\n");
    ASSERT_GE(extremes.size(), 3u) << "the spring does not ring";
    for (size_t i = 1; i < extremes.size() && std::fabs(extremes[i]) > 0.05 * extremes[0]; ++i) {
        const double ratio = -extremes[i] / extremes[i - 1];
        EXPECT_GT(ratio, 0.15) << "swing " << i + 1;
        EXPECT_LT(ratio, 0.5) << "swing " << i + 1;
    }
}

// During the first two frames after the fields are made nothing moves, though the disc does; the third
// frame measures the motion.
TEST_F(BodyPhysicsTest, WarmUpHoldsEverythingStill) {
    SteppedHost stepped(kW, kH);
    Unsmoothed(stepped);
    MovingDisc moving(stepped, Disc{}, 0.2, 60.0, 0);
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(moving.Frame());
        const Picture body = Body(stepped);
        const SubjectState subject = Subject(stepped);
        if (frame <= 2) {
            EXPECT_EQ(fxtest::MaxAbs(body, 0, 4), 0.0f) << "velocity and displacement, frame " << frame;
            EXPECT_EQ(subject.velocity[0], 0.0) << "frame " << frame;
            EXPECT_EQ(subject.springVelocity[0], 0.0) << "frame " << frame;
        } else {
            EXPECT_GT(fxtest::MaxAbs(body, 0, 1), 0.05f) << "the first warm frame measures the motion";
        }
        // The centre is followed from the first frame, so the first warm frame has a step to measure.
        EXPECT_NEAR(subject.centre[0], moving.Current().centreX / kW, 2e-3) << "frame " << frame;
    }
}

// Inertia scales the spring's drive and nothing else: 0 leaves the displacement at 0 and the output
// undisplaced while the disc moves, 2 doubles the displacement of 1. With Mix 0 the effect draws its input
// at its own sampling coordinate, so the output shows where that coordinate was displaced.
TEST_F(BodyPhysicsTest, InertiaScalesTheDisplacementAndZeroLeavesTheOutputAlone) {
    constexpr int kFrames = 16;  // the first swing peaks about 10 frames after the start
    const float inertias[3] = {0.0f, 1.0f, 2.0f};
    std::vector<Picture> bodies[3];
    std::vector<Picture> outputs[3];
    std::vector<SubjectState> subjects[3];
    std::vector<Picture> inputs;
    for (int run = 0; run < 3; ++run) {
        SteppedHost stepped(kW, kH);
        Unsmoothed(stepped);
        stepped.host.SetParameter("Mix", 0.0f);
        stepped.host.SetParameter("Inertia", inertias[run]);
        MovingDisc moving(stepped, Disc{}, 0.5, 60.0, 3);
        for (int frame = 0; frame < kFrames; ++frame) {
            ASSERT_TRUE(moving.Frame());
            bodies[run].push_back(Body(stepped));
            outputs[run].push_back(stepped.host.ReadOutput());
            subjects[run].push_back(Subject(stepped));
            if (run == 0) inputs.push_back(DiscPicture(moving.Current()));
        }
    }
    double largestD = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string at = "frame" + std::to_string(frame + 1);
        EXPECT_EQ(fxtest::MaxAbs(bodies[0][frame], 2, 2), 0.0f) << "Inertia 0 drives no displacement, " << at;
        // Without displacement the output is the input as it is (float target, nearest-filtered input). The
        // effect takes alpha at or below 1e-4 as empty, so the faintest fringe of the soft edge (colour up
        // to 7e-5) comes out as 0.
        EXPECT_TRUE(fxtest::PicturesMatch(outputs[0][frame], inputs[frame], 1e-4, 1e-7, "inertia0_" + at));
        float worstVelocity = 0.0f;
        for (size_t i = 0; i < bodies[1][frame].pixels.size(); i += 4)
            for (int c = 0; c < 2; ++c) {
                const float v0 = bodies[0][frame].pixels[i + c];
                worstVelocity = std::max({worstVelocity, std::fabs(bodies[1][frame].pixels[i + c] - v0),
                                          std::fabs(bodies[2][frame].pixels[i + c] - v0)});
            }
        EXPECT_EQ(worstVelocity, 0.0f) << "the velocities do not depend on Inertia, " << at;
        for (int axis = 0; axis < 2; ++axis) {
            const double d1 = subjects[1][frame].displacement[axis];
            EXPECT_NEAR(subjects[2][frame].displacement[axis], 2.0 * d1, 1e-6)
                << "Inertia 2 doubles the displacement, " << at;
            largestD = std::max(largestD, std::fabs(d1));
        }
    }
    EXPECT_GT(largestD, 0.005) << "the disc's start kicked the spring";
    // Where the displacement is well above the wrapper's dead zone the output shifts visibly.
    for (int run : {1, 2}) {
        const int last = kFrames - 1;
        EXPECT_GT(fxtest::MaxDifference(outputs[run][last], inputs[last]), 0.05f)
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
    EXPECT_TRUE(fxtest::PicturesMatch(got, expected, 3e-4, 3e-5, "inertia_low_pass"));
    physics.Release();
    quad.Release();
}

}  // namespace
