// The street demo clip: an opaque, fixed view of a street with four bright figures, and the boxes and
// velocities DemoClip::StreetFigures reports for them, checked against the pictures themselves.
#include "DemoClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace fxhost {
namespace {

using Figure = DemoClip::StreetFigure;

constexpr int kWalkerA = 0, kWalkerB = 1, kWalkerC = 2, kFigureD = 3;
constexpr double kFps = 24.0;

// Luma as a luma key reads it: Rec. 709 weights on the 8-bit values.
double LumaAt(const Image& image, int x, int y) {
    const uint8_t* p = image.Pixel(x, y);
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

// The same test as the clip's own: the pixel's centre lies in the box.
bool InBox(const Figure& box, int x, int y, int width, int height) {
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    return std::fabs(u - box.centreX) <= box.halfWidth && std::fabs(v - box.centreY) <= box.halfHeight;
}

bool InAnyBox(const std::vector<Figure>& boxes, int x, int y, int width, int height) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const Figure& box) { return InBox(box, x, y, width, height); });
}

Image Street(double seconds, int width, int height) {
    return DemoClip(DemoClip::Kind::kStreet)
        .Frame(static_cast<int>(std::lround(seconds * kFps)), seconds, width, height);
}

// The centre of the pixels in a box that a luma key at 0.4 keeps, in pixels.
struct Centre {
    double x = 0.0, y = 0.0;
    int kept = 0;
};
Centre KeyedCentre(const Image& image, const Figure& box) {
    Centre centre;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!InBox(box, x, y, image.width, image.height) || LumaAt(image, x, y) < 0.4) continue;
            centre.x += x;
            centre.y += y;
            ++centre.kept;
        }
    }
    if (centre.kept > 0) {
        centre.x /= centre.kept;
        centre.y /= centre.kept;
    }
    return centre;
}

TEST(StreetClipTest, IsNamedAndListed) {
    const auto clip = DemoClip::Named("street");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetKind(), DemoClip::Kind::kStreet);
    const std::vector<std::string> names = DemoClip::Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "street"), names.end());
}

// Invariants that hold at any size: the proportions of the figures are kept, so a square or a very wide
// frame only changes how much room there is around them.
struct SizeCase {
    const char* name;
    int width, height;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) {
    return out << c.name;
}

class StreetAtSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StreetAtSizeTest, IsOpaqueEverywhere) {
    const SizeCase& c = GetParam();
    for (double seconds : {0.0, 2.0, 4.5}) {
        const Image frame = Street(seconds, c.width, c.height);
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        for (size_t i = 3; i < frame.pixels.size(); i += 4)
            ASSERT_EQ(frame.pixels[i], 255) << "pixel " << i / 4 << " at " << seconds << " s";
    }
}

TEST_P(StreetAtSizeTest, IsTheSamePictureEveryTimeAndEveryLoop) {
    const SizeCase& c = GetParam();
    const DemoClip street(DemoClip::Kind::kStreet);
    EXPECT_EQ(street.Frame(30, 1.25, c.width, c.height), street.Frame(30, 1.25, c.width, c.height));
    EXPECT_EQ(street.Frame(30, 1.25, c.width, c.height),
              street.Frame(174, 1.25 + DemoClip::kDurationSeconds, c.width, c.height))
        << "the clip repeats every " << DemoClip::kDurationSeconds << " s";
    // The frame number plays no part: a host may count frames differently from the clock.
    EXPECT_EQ(street.Frame(0, 1.25, c.width, c.height), street.Frame(30, 1.25, c.width, c.height));
}

TEST_P(StreetAtSizeTest, BackgroundOutsideTheBoxesNeverChanges) {
    const SizeCase& c = GetParam();
    const std::vector<double> times = {0.0, 1.3, 2.6, 3.9, 5.2, 5.9};
    std::vector<Image> frames;
    std::vector<std::vector<Figure>> boxes;
    for (double t : times) {
        frames.push_back(Street(t, c.width, c.height));
        boxes.push_back(DemoClip::StreetFigures(t, c.width, c.height));
    }
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* reference = nullptr;
            for (size_t i = 0; i < times.size(); ++i) {
                if (InAnyBox(boxes[i], x, y, c.width, c.height)) continue;
                const uint8_t* p = frames[i].Pixel(x, y);
                if (reference == nullptr) {
                    reference = p;
                    continue;
                }
                ASSERT_TRUE(std::equal(p, p + 4, reference))
                    << "background pixel " << x << ", " << y << " changed at " << times[i] << " s";
            }
        }
    }
}

// No figure is cut off by its box: the box's outermost pixels show the street.
TEST_P(StreetAtSizeTest, FiguresFitInsideTheirBoxes) {
    const SizeCase& c = GetParam();
    for (double seconds : {0.0, 0.6, 1.1, 2.3, 3.45, 4.0, 5.7}) {
        const Image frame = Street(seconds, c.width, c.height);
        const std::vector<Figure> boxes = DemoClip::StreetFigures(seconds, c.width, c.height);
        for (size_t i = 0; i < boxes.size(); ++i) {
            int border = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const auto inside = [&](int px, int py) {
                        return InBox(boxes[i], px, py, c.width, c.height);
                    };
                    if (!inside(x, y) ||
                        (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)))
                        continue;
                    ++border;
                    ASSERT_LE(LumaAt(frame, x, y), 0.30 + 0.004)
                        << "figure " << i << " reaches its box's edge at " << x << ", " << y << ", "
                        << seconds << " s";
                }
            }
            if (boxes[i].centreX > 0.0 && boxes[i].centreX < 1.0) {
                EXPECT_GT(border, 0) << "figure " << i;
            }
        }
    }
}

// The figures stand out of a dark street, so a luma key between the two cuts them out.
TEST_P(StreetAtSizeTest, FiguresAreBrightAndTheStreetIsDark) {
    const SizeCase& c = GetParam();
    for (double seconds : {0.4, 2.0, 3.7, 5.5}) {
        const Image frame = Street(seconds, c.width, c.height);
        const std::vector<Figure> boxes = DemoClip::StreetFigures(seconds, c.width, c.height);
        // The middle half of each box holds the body; the rest of a box is mostly street between the limbs.
        std::vector<Figure> bodies = boxes;
        for (Figure& body : bodies) {
            body.halfWidth *= 0.5;
            body.halfHeight *= 0.5;
        }
        double inside = 0.0, outside = 0.0;
        int insideCount = 0, outsideCount = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const double luma = LumaAt(frame, x, y);
                if (InAnyBox(bodies, x, y, c.width, c.height)) {
                    inside += luma;
                    ++insideCount;
                }
                if (InAnyBox(boxes, x, y, c.width, c.height)) continue;
                // 0.08..0.3 with a level of rounding either side.
                ASSERT_GE(luma, 0.08 - 0.004) << "at " << x << ", " << y << ", " << seconds << " s";
                ASSERT_LE(luma, 0.30 + 0.004) << "at " << x << ", " << y << ", " << seconds << " s";
                outside += luma;
                ++outsideCount;
            }
        }
        ASSERT_GT(insideCount, 0);
        ASSERT_GT(outsideCount, 0);
        EXPECT_GT(inside / insideCount, outside / outsideCount + 0.2)
            << "mean luma of the bodies and of the street at " << seconds << " s";
    }
}

const SizeCase kSizes[] = {
    {"HD_ratio_320x180", 320, 180}, {"tiny_64x36", 64, 36},     {"square_120x120", 120, 120},
    {"odd_173x97", 173, 97},        {"wide_288x120", 288, 120},
};
INSTANTIATE_TEST_SUITE_P(Sizes, StreetAtSizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// What each figure does, read from the boxes and checked in the picture: over `step` seconds the keyed
// pixels of a moving figure shift by its velocity, a standing figure's box does not change at all.
struct MotionCase {
    const char* name;
    int figure;
    double seconds, step;
    bool moving;
    double velocityX, velocityY;  // uv per second; for C only the signs are fixed
};

std::ostream& operator<<(std::ostream& out, const MotionCase& c) {
    return out << c.name;
}

class StreetMotionTest : public ::testing::TestWithParam<MotionCase> {};

constexpr int kWidth = 640, kHeight = 360;

TEST_P(StreetMotionTest, BoxesAndPicturesAgree) {
    const MotionCase& c = GetParam();
    const Figure before = DemoClip::StreetFigures(c.seconds, kWidth, kHeight)[c.figure];
    const Figure after = DemoClip::StreetFigures(c.seconds + c.step, kWidth, kHeight)[c.figure];
    ASSERT_EQ(before.moving, c.moving);
    const bool exact = c.figure != kWalkerC;  // C's velocity follows from its path; only its direction is set
    if (!c.moving || exact) {
        EXPECT_NEAR(before.velocityX, c.velocityX, 1e-9);
        EXPECT_NEAR(before.velocityY, c.velocityY, 1e-9);
    } else {
        EXPECT_LT(before.velocityX, 0.0) << "C walks to the left";
        EXPECT_LT(before.velocityY, 0.0) << "and up the frame, away from the camera";
        EXPECT_GT(std::fabs(before.velocityY), 0.5 * std::fabs(before.velocityX)) << "on a diagonal";
    }
    // The box moves exactly at the velocity while the figure walks on.
    EXPECT_NEAR(after.centreX - before.centreX, before.velocityX * c.step, 1e-9);
    EXPECT_NEAR(after.centreY - before.centreY, before.velocityY * c.step, 1e-9);

    const Image first = Street(c.seconds, kWidth, kHeight);
    const Image second = Street(c.seconds + c.step, kWidth, kHeight);
    // At the box's middle (the hips) the figure is bright, whatever its pose.
    for (int which = 0; which < 2; ++which) {
        const Figure& box = which == 0 ? before : after;
        const Image& image = which == 0 ? first : second;
        const int x = static_cast<int>(box.centreX * kWidth), y = static_cast<int>(box.centreY * kHeight);
        if (x < 1 || x >= kWidth - 1) continue;  // B enters and leaves off the frame
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_GE(LumaAt(image, x + dx, y + dy), 0.45)
                    << "near the middle of the box, " << dx << ", " << dy;
    }

    if (!c.moving) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!InBox(before, x, y, kWidth, kHeight)) continue;
                ASSERT_TRUE(std::equal(first.Pixel(x, y), first.Pixel(x, y) + 4, second.Pixel(x, y)))
                    << "a standing figure changed at " << x << ", " << y;
            }
        return;
    }
    const Centre from = KeyedCentre(first, before), to = KeyedCentre(second, after);
    ASSERT_GT(from.kept, 100);
    ASSERT_GT(to.kept, 100);
    // The keyed pixels follow the box; the swing of arms and legs moves their centre by a few pixels.
    EXPECT_NEAR(to.x - from.x, before.velocityX * c.step * kWidth, 3.0);
    EXPECT_NEAR(to.y - from.y, before.velocityY * c.step * kHeight, 3.0);
    // And the pixels in the box itself change: its content moves.
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (InBox(before, x, y, kWidth, kHeight) &&
                std::fabs(LumaAt(first, x, y) - LumaAt(second, x, y)) > 0.1)
                ++changed;
    EXPECT_GT(changed, 100);
}

const MotionCase kMotions[] = {
    {"A_stands_before_it_sets_off", kWalkerA, 0.1, 0.3, false, 0.0, 0.0},
    {"A_walks_right", kWalkerA, 1.0, 1.0, true, 0.12, 0.0},
    {"A_walks_right_over_one_frame", kWalkerA, 2.5, 1.0 / kFps, true, 0.12, 0.0},
    {"A_stands_after_it_stops", kWalkerA, 4.1, 1.8, false, 0.0, 0.0},
    {"B_jogs_left", kWalkerB, 2.0, 1.0, true, -0.22, 0.0},
    {"B_jogs_left_over_one_frame", kWalkerB, 4.0, 1.0 / kFps, true, -0.22, 0.0},
    {"C_walks_up_and_left", kWalkerC, 1.0, 1.0, true, 0.0, 0.0},
    {"C_stands_after_it_stops_short", kWalkerC, 3.5, 2.4, false, 0.0, 0.0},
    {"D_stands_the_whole_time", kFigureD, 0.0, 5.9, false, 0.0, 0.0},
};
INSTANTIATE_TEST_SUITE_P(Figures, StreetMotionTest, ::testing::ValuesIn(kMotions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreetClipTest, WalkersKeepTheirPacesAndTheirHeights) {
    const auto at = [](double seconds) { return DemoClip::StreetFigures(seconds, kWidth, kHeight); };
    // A walks steadily for 3.5 s, level: its box never rises or falls.
    for (double t = 0.5; t < 4.0; t += 0.25) {
        ASSERT_TRUE(at(t)[kWalkerA].moving) << t << " s";
        EXPECT_DOUBLE_EQ(at(t)[kWalkerA].centreY, at(0.0)[kWalkerA].centreY) << t << " s";
    }
    EXPECT_NEAR(at(4.0)[kWalkerA].centreX - at(0.0)[kWalkerA].centreX, 0.12 * 3.5, 1e-9);
    // B is further off and smaller, and crosses the whole frame, entering and leaving beyond its edges.
    EXPECT_LT(at(2.0)[kWalkerB].halfHeight, 0.8 * at(2.0)[kWalkerA].halfHeight);
    EXPECT_GT(at(0.0)[kWalkerB].centreX - at(0.0)[kWalkerB].halfWidth, 1.0);
    EXPECT_LT(at(5.99)[kWalkerB].centreX + at(5.99)[kWalkerB].halfWidth, 0.0);
    // C stops short at 3.5 s.
    EXPECT_TRUE(at(3.49)[kWalkerC].moving);
    EXPECT_FALSE(at(3.5)[kWalkerC].moving);
}

// Each figure keeps its own part of the frame on a 16:9 frame: no two boxes ever touch, and nothing comes
// near the one that stands still.
TEST(StreetClipTest, FiguresNeverMeet) {
    const auto gap = [](const Figure& a, const Figure& b) {
        const double across = std::fabs(a.centreX - b.centreX) - a.halfWidth - b.halfWidth;
        const double down = std::fabs(a.centreY - b.centreY) - a.halfHeight - b.halfHeight;
        return std::max(across, down);
    };
    for (int frame = 0; frame < static_cast<int>(DemoClip::kDurationSeconds * kFps); ++frame) {
        const std::vector<Figure> boxes = DemoClip::StreetFigures(frame / kFps, kWidth, kHeight);
        ASSERT_EQ(boxes.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                const double apart = gap(boxes[i], boxes[j]);
                EXPECT_GT(apart, i == kFigureD || j == kFigureD ? 0.07 : 0.03)
                    << "figures " << i << " and " << j << " at frame " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace fxhost
