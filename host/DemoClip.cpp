#include "DemoClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace fxhost {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x, y;
};
Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}
double Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
double Length(Vec2 a) {
    return std::sqrt(Dot(a, a));
}

struct Rgb {
    double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb c, double s) {
    return {c.r * s, c.g * s, c.b * s};
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}
// 0 before `start`, 1 after `end`, eased in between.
double Phase(double t, double start, double end) {
    return SmoothStep(start, end, t);
}

Rgb Hsv(double h, double s, double v) {
    h = h - std::floor(h);
    const double k[3] = {5.0, 3.0, 1.0};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double n = std::fmod(k[i] + h * 6.0, 6.0);
        out[i] = v - v * s * std::max(0.0, std::min({n, 4.0 - n, 1.0}));
    }
    return {out[0], out[1], out[2]};
}

uint8_t ToByte(double v) {
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0));
}

// --- dancer --------------------------------------------------------------------------------------------
// World units: the frame's height is 1, x grows to the right and y upwards from the bottom edge.

struct Pose {
    Vec2 hips;
    double facing;    // cos of the turn: 1 front, -1 back, near 0 side on
    double legSwing;  // radians, legs swing in opposite directions
    double leftArm;   // radians from hanging straight down, towards the figure's outside
    double rightArm;
};

Pose DancerPose(double seconds, double aspect) {
    const double t = std::fmod(std::max(seconds, 0.0), DemoClip::kDurationSeconds);
    // Constant acceleration from rest, then a short hard stop: the kind of motion that shows inertia.
    constexpr double kMoveStart = 0.5, kAccelerateEnd = 2.3, kStopEnd = 2.5;
    const double x0 = 0.22 * aspect, x1 = 0.72 * aspect;
    const double accelerateTime = kAccelerateEnd - kMoveStart, stopTime = kStopEnd - kAccelerateEnd;
    const double topSpeed = 2.0 * (x1 - x0) / (accelerateTime + stopTime);
    double travelled = 0.0, speed = 0.0;
    if (t > kMoveStart && t <= kAccelerateEnd) {
        const double tau = t - kMoveStart;
        speed = topSpeed * tau / accelerateTime;
        travelled = 0.5 * speed * tau;
    } else if (t > kAccelerateEnd && t <= kStopEnd) {
        const double tau = t - kAccelerateEnd;
        speed = topSpeed * (1.0 - tau / stopTime);
        travelled = 0.5 * topSpeed * accelerateTime + topSpeed * tau - 0.5 * topSpeed / stopTime * tau * tau;
    } else if (t > kStopEnd) {
        travelled = x1 - x0;
    }
    const double stride = std::sin(2.0 * kPi * travelled / 0.24);
    const double walking = Clamp01(speed / (0.3 * topSpeed));

    Pose pose;
    pose.hips = {x0 + travelled, 0.40 + 0.012 * std::fabs(stride) * walking};
    pose.facing = std::cos(2.0 * kPi * Phase(t, 2.8, 4.0));
    pose.legSwing = 0.45 * stride * walking;
    pose.leftArm = 0.12 + 0.35 * stride * walking;
    pose.rightArm = 0.12 - 0.35 * stride * walking + (0.8 * kPi - 0.12) * Phase(t, 4.2, 5.0);
    return pose;
}

enum class Material { kLeg, kTorso, kHead, kArm };

struct Part {
    Material material;
    Vec2 a, b;      // segment ends for capsules, centre and half size for the torso box
    double radius;  // capsule and head radius, corner radius for the torso
};

double CapsuleDistance(Vec2 p, Vec2 a, Vec2 b, double radius, double* along) {
    const Vec2 ab = b - a;
    const double h = Clamp01(Dot(p - a, ab) / std::max(Dot(ab, ab), 1e-12));
    *along = h;
    return Length(p - (a + ab * h)) - radius;
}

double RoundedBoxDistance(Vec2 p, Vec2 centre, Vec2 halfSize, double radius) {
    const Vec2 q{std::fabs(p.x - centre.x) - halfSize.x + radius,
                 std::fabs(p.y - centre.y) - halfSize.y + radius};
    const Vec2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return Length(outside) + std::min(std::max(q.x, q.y), 0.0) - radius;
}

// Back to front, so that arms cover the torso and the head covers the neck.
std::vector<Part> DancerParts(const Pose& pose) {
    const double s = pose.facing;
    // Turned side on, the torso shows its depth rather than nothing.
    const double torsoHalfWidth = 0.085 * std::max(std::fabs(s), 0.45);
    const auto limbEnd = [&](Vec2 joint, double angle, double length, double side) {
        return joint + Vec2{std::sin(angle) * side * s, -std::cos(angle)} * length;
    };
    const Vec2 hipL = pose.hips + Vec2{-0.045 * s, 0.0}, hipR = pose.hips + Vec2{0.045 * s, 0.0};
    const Vec2 shoulderL = pose.hips + Vec2{-0.1 * s, 0.29}, shoulderR = pose.hips + Vec2{0.1 * s, 0.29};
    return {
        {Material::kLeg, hipL, limbEnd(hipL, pose.legSwing, 0.34, 1.0), 0.036},
        {Material::kLeg, hipR, limbEnd(hipR, -pose.legSwing, 0.34, 1.0), 0.036},
        {Material::kTorso, pose.hips + Vec2{0.0, 0.17}, {torsoHalfWidth, 0.16}, 0.035},
        {Material::kHead, pose.hips + Vec2{0.0, 0.345}, pose.hips + Vec2{0.0, 0.345}, 0.03},
        {Material::kHead, pose.hips + Vec2{0.0, 0.41}, pose.hips + Vec2{0.0, 0.41}, 0.075},
        {Material::kArm, shoulderL, limbEnd(shoulderL, pose.leftArm, 0.27, -1.0), 0.028},
        {Material::kArm, shoulderR, limbEnd(shoulderR, pose.rightArm, 0.27, 1.0), 0.028},
    };
}

// Colour of a material at world point p; `along` runs 0..1 down a limb, `depth` is 0 at the edge and 1
// deep inside, for a little rounding light.
Rgb Shade(const Part& part, const Pose& pose, Vec2 p, double along, double depth) {
    const bool front = pose.facing > 0.0;
    const double light = 0.7 + 0.3 * depth;
    switch (part.material) {
        case Material::kLeg: {
            const bool check =
                (static_cast<int>(std::floor(along * 10.0)) + (p.x - part.a.x > 0.0 ? 1 : 0)) % 2;
            return Scale(check ? Rgb{0.16, 0.24, 0.55} : Rgb{0.22, 0.33, 0.70}, light);
        }
        case Material::kTorso: {
            const double v = (p.y - pose.hips.y) * 38.0;
            const bool stripe = static_cast<int>(std::floor(v)) % 2 == 0;
            const Rgb a = front ? Rgb{0.95, 0.52, 0.12} : Rgb{0.10, 0.60, 0.58};
            const Rgb b = front ? Rgb{0.72, 0.10, 0.42} : Rgb{0.08, 0.20, 0.36};
            Rgb colour = stripe ? a : b;
            // A sash across the front only, so the turn is visible in the texture as well as the outline.
            const double local = (p.x - pose.hips.x) / std::max(std::fabs(pose.facing), 0.2);
            if (front && std::fabs(local - (p.y - pose.hips.y - 0.17) * 0.8) < 0.018)
                colour = {0.98, 0.90, 0.30};
            return Scale(colour, light);
        }
        case Material::kHead: {
            const Vec2 centre = part.a;
            Rgb colour{0.93, 0.74, 0.58};
            if (part.radius > 0.05) {
                const bool hair = p.y > centre.y + 0.025 || (!front && pose.facing < -0.3);
                if (hair) colour = {0.30, 0.18, 0.10};
                const double eyeSpread = 0.028 * pose.facing;
                if (pose.facing > 0.3) {
                    for (double side : {-1.0, 1.0}) {
                        if (Length(p - (centre + Vec2{side * eyeSpread, 0.005})) < 0.011)
                            colour = {0.05, 0.05, 0.1};
                    }
                }
            }
            return Scale(colour, light);
        }
        case Material::kArm: {
            const bool ring = static_cast<int>(std::floor(along * 7.0)) % 2 == 0;
            const Rgb sleeve = ring ? Rgb{0.20, 0.70, 0.30} : Rgb{0.85, 0.92, 0.30};
            return Scale(along > 0.86 ? Rgb{0.93, 0.74, 0.58} : sleeve, light);
        }
    }
    return {1.0, 0.0, 1.0};
}

Image DancerFrame(double seconds, int width, int height) {
    Image image(width, height);
    const double h = height;
    const Pose pose = DancerPose(seconds, static_cast<double>(width) / h);
    const std::vector<Part> parts = DancerParts(pose);
    const double feather = DemoClip::kFeatherPixels / h;

    // Only pixels near the figure are evaluated; the rest stays transparent black.
    const double reach = 0.55 + feather;
    const int x0 = std::max(0, static_cast<int>(std::floor((pose.hips.x - reach) * h)));
    const int x1 = std::min(width, static_cast<int>(std::ceil((pose.hips.x + reach) * h)));
    const int yTop = std::max(0, static_cast<int>(std::floor((1.0 - (pose.hips.y + reach)) * h)));
    for (int py = yTop; py < height; ++py) {
        for (int px = x0; px < x1; ++px) {
            const Vec2 p{(px + 0.5) / h, 1.0 - (py + 0.5) / h};
            // Each part composited over the ones behind it with its own feathered coverage.
            Rgb premultiplied{0.0, 0.0, 0.0};
            double alpha = 0.0;
            for (const Part& part : parts) {
                double along = 0.0, distance;
                if (part.material == Material::kTorso) {
                    distance = RoundedBoxDistance(p, part.a, part.b, part.radius);
                } else {
                    distance = CapsuleDistance(p, part.a, part.b, part.radius, &along);
                }
                const double coverage = 1.0 - SmoothStep(-0.5 * feather, 0.5 * feather, distance);
                if (coverage <= 0.0) continue;
                const double depth = Clamp01(-distance / std::min(part.radius, 0.04));
                const Rgb colour = Shade(part, pose, p, along, depth);
                premultiplied = Mix(premultiplied, colour, coverage);
                alpha += (1.0 - alpha) * coverage;
            }
            if (ToByte(alpha) == 0) continue;
            // Mix(a, c, k) is exactly "c*k over a" in premultiplied terms; files hold straight colour.
            uint8_t* out = image.Pixel(px, py);
            out[0] = ToByte(premultiplied.r / alpha);
            out[1] = ToByte(premultiplied.g / alpha);
            out[2] = ToByte(premultiplied.b / alpha);
            out[3] = ToByte(alpha);
        }
    }
    return image;
}

// --- scene ---------------------------------------------------------------------------------------------

Image SceneFrame(int index, double seconds, int width, int height) {
    Image image(width, height);
    const double h = height;
    const double aspect = static_cast<double>(width) / h;
    const double t = seconds;
    const double pixel = 1.0 / h;
    const auto cover = [pixel](double distance) {
        return 1.0 - SmoothStep(-0.5 * pixel, 0.5 * pixel, distance);
    };

    struct Disc {
        Vec2 centre;
        double radius;
        Rgb colour;
    };
    std::array<Disc, 3> discs;
    for (int i = 0; i < 3; ++i) {
        const double angle = t * (0.6 + 0.25 * i) + i * 2.1;
        discs[i] = {
            {aspect * 0.5 + std::cos(angle) * aspect * (0.18 + 0.08 * i), 0.55 + std::sin(angle) * 0.25},
            0.07 + 0.025 * i,
            Hsv(0.15 + 0.31 * i + 0.05 * t, 0.85, 0.95)};
    }
    const double barAngle = t * 0.9;
    const Vec2 barCentre{aspect * 0.3, 0.45};
    const Vec2 barAxis{std::cos(barAngle), std::sin(barAngle)};
    const int bits = 10;
    const double bitSize = std::max(4.0, std::floor(h / 40.0));

    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const Vec2 p{(px + 0.5) / h, 1.0 - (py + 0.5) / h};
            Rgb colour = Mix(Hsv(0.6 + 0.03 * t + 0.15 * p.x / aspect, 0.7, 0.35 + 0.4 * p.y),
                             Hsv(0.95 + 0.05 * t, 0.6, 0.8), 0.35 * p.x / aspect);
            // Checker strip scrolling along the bottom.
            if (p.y < 0.12) {
                const int cx = static_cast<int>(std::floor((p.x + t * 0.2) * 25.0));
                const int cy = static_cast<int>(std::floor(p.y * 25.0));
                colour = ((cx + cy) % 2) ? Rgb{0.95, 0.95, 0.92} : Rgb{0.08, 0.08, 0.1};
            }
            const Vec2 d = p - barCentre;
            const double u = Dot(d, barAxis), v = Dot(d, {-barAxis.y, barAxis.x});
            const double barDistance = std::max(std::fabs(u) - 0.22, std::fabs(v) - 0.025);
            colour = Mix(colour, {0.98, 0.98, 0.98}, cover(barDistance));
            for (const Disc& disc : discs) {
                colour = Mix(colour, disc.colour, cover(Length(p - disc.centre) - disc.radius));
            }
            // Frame number, least significant bit on the right: lets a reader of a render find a frame.
            const int bit = static_cast<int>(px / bitSize);
            if (py < bitSize && bit < bits && std::fmod(px, bitSize) < bitSize - 1) {
                colour = ((index >> (bits - 1 - bit)) & 1) ? Rgb{1.0, 1.0, 1.0} : Rgb{0.0, 0.0, 0.0};
            }
            uint8_t* out = image.Pixel(px, py);
            out[0] = ToByte(colour.r);
            out[1] = ToByte(colour.g);
            out[2] = ToByte(colour.b);
            out[3] = 255;
        }
    }
    return image;
}

// --- street --------------------------------------------------------------------------------------------
// Street units: the frame's height is 1, x grows to the right and y downwards from the top row, so y is the
// v of uv and x / aspect its u. A figure is built in figure units: its height is 1, x points the way it
// faces and y grows upwards from the soles.

// The soft edge of a figure, in pixels from fully outside to fully inside: anti-aliased, as a camera sees it.
constexpr double kStreetEdgePixels = 2.0;
// The camera looks down on the street, so a figure's height grows the lower its feet are in the frame.
constexpr double kHorizonY = -1.28;
constexpr double kHeightPerY = 0.32 / (0.975 - kHorizonY);
double FigureHeight(double feetY) {
    return kHeightPerY * (feetY - kHorizonY);
}

double Luma(Rgb c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}
Rgb WithLuma(Rgb tint, double luma) {
    return Scale(tint, luma / std::max(Luma(tint), 1e-6));
}

// 0..1, the same for the same cell everywhere.
double Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xffffffu) / 16777216.0;
}
double ValueNoise(double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double sx = SmoothStep(0.0, 1.0, x - fx), sy = SmoothStep(0.0, 1.0, y - fy);
    const double topLeft = Hash(ix, iy), bottomLeft = Hash(ix, iy + 1);
    const double top = topLeft + (Hash(ix + 1, iy) - topLeft) * sx;
    const double bottom = bottomLeft + (Hash(ix + 1, iy + 1) - bottomLeft) * sx;
    return top + (bottom - top) * sy;
}
bool Odd(double v) {
    return (static_cast<long>(std::floor(v)) & 1) != 0;
}

// 1 on a line of `halfWidth` at `distance` from its middle, anti-aliased over one pixel.
double LineCover(double distance, double halfWidth, double pixel) {
    return 1.0 - SmoothStep(halfWidth - 0.5 * pixel, halfWidth + 0.5 * pixel, distance);
}

// A grid of bricks or slabs, every other row shifted by half a cell: the cell a point is in and its
// distance to the nearest joint, in the grid's units.
struct Cell {
    int column, row;
    double joint;
};
Cell Bond(double x, double y, double width, double height) {
    const int row = static_cast<int>(std::floor(y / height));
    const double across = x / width + ((row & 1) != 0 ? 0.5 : 0.0);
    const int column = static_cast<int>(std::floor(across));
    const double fx = (across - column) * width, fy = y - row * height;
    return {column, row, std::min({fx, width - fx, fy, height - fy})};
}

// Region bounds, in street units from the top.
constexpr double kWallBottom = 0.205, kPlinthBottom = 0.215, kKerbTop = 0.300, kKerbBottom = 0.316;
constexpr double kSettsBottom = 0.632, kBandBottom = 0.648;

// The still picture the figures walk over: luma 0.085..0.295, textured everywhere so that optical flow has
// structure to hold on to.
Rgb StreetBackground(double x, double y, double aspect, double pixel) {
    const double u = x / aspect;
    const Rgb brick{1.0, 0.62, 0.48}, stone{0.96, 1.0, 1.06}, warmStone{1.05, 1.0, 0.9};
    Rgb colour;
    if (y < kWallBottom) {
        const Cell cell = Bond(x, y, 0.092, 0.036);
        const double face =
            0.12 + 0.09 * Hash(cell.column, cell.row) + 0.04 * (ValueNoise(x * 90, y * 90) - 0.5);
        colour = Mix(WithLuma(brick, face), WithLuma(stone, 0.25), LineCover(cell.joint, 0.0025, pixel));
        colour = Scale(colour, 0.8 + 0.2 * y / kWallBottom);
        // A shop window, dark glass with a sheen, and a plank door, both framed in pale stone.
        const double windowLeft = 0.30 * aspect, windowRight = 0.50 * aspect;
        if (x > windowLeft && x < windowRight && y > 0.035 && y < 0.165) {
            const double sheen = SmoothStep(0.03, 0.0, std::fabs(x - windowLeft - (0.165 - y) * 0.8 - 0.04));
            colour = WithLuma(stone, 0.085 + 0.02 * (y - 0.035) / 0.13 + 0.05 * sheen);
            const double edge = std::min({x - windowLeft, windowRight - x, y - 0.035, 0.165 - y,
                                          std::fabs(x - 0.5 * (windowLeft + windowRight))});
            colour = Mix(colour, WithLuma(stone, 0.27), LineCover(edge, 0.006, pixel));
        }
        const double doorLeft = 0.80 * aspect, doorRight = 0.87 * aspect;
        if (x > doorLeft && x < doorRight && y > 0.02) {
            const double plank = std::fmod(x - doorLeft, 0.018);
            colour = WithLuma(brick, 0.105 + 0.03 * ValueNoise(x * 200, y * 12));
            colour =
                Mix(colour, WithLuma(brick, 0.085), LineCover(std::min(plank, 0.018 - plank), 0.001, pixel));
            const double edge = std::min({x - doorLeft, doorRight - x, y - 0.02});
            colour = Mix(colour, WithLuma(stone, 0.27), LineCover(edge, 0.005, pixel));
        }
    } else if (y < kPlinthBottom) {
        colour = WithLuma(stone, 0.27);
    } else if (y < kKerbTop) {
        const Cell cell = Bond(x, y - kPlinthBottom, 0.11, 0.0425);
        const double face = 0.19 + 0.05 * Hash(cell.column, cell.row + 50);
        colour = Mix(WithLuma(stone, face), WithLuma(stone, 0.1), LineCover(cell.joint, 0.0012, pixel));
    } else if (y < kKerbBottom) {
        const double joint = std::fmod(x, 0.2);
        colour = Mix(WithLuma(stone, 0.28), WithLuma(stone, 0.12),
                     LineCover(std::min(joint, 0.2 - joint), 0.0012, pixel));
    } else {
        // Setts and then slabs laid in rows across the street, drawn in the camera's perspective: rows
        // deepen and joints spread apart towards the bottom of the frame.
        const double depth = y - kHorizonY;
        const double across = (x - 0.5 * aspect) * 1.8 / depth, along = 1.8 * std::log(depth);
        const double scale = depth / 1.8;  // street units per grid unit
        if (y < kSettsBottom) {
            const Cell cell = Bond(across, along, 0.034, 0.018);
            // Each sett rounded: darker towards its joints.
            const double rounding = 0.85 + 0.15 * Clamp01(cell.joint / 0.008);
            const double face = (0.11 + 0.09 * Hash(cell.column + 300, cell.row)) * rounding;
            colour = Mix(WithLuma(warmStone, face), WithLuma(warmStone, 0.08),
                         LineCover(cell.joint * scale, 0.0014, pixel));
            if (y < kKerbBottom + 0.006) colour = WithLuma(stone, 0.09);  // the kerb's shadow
        } else if (y < kBandBottom) {
            const double joint = std::fmod(across + 10.0, 0.12) * scale;
            colour = Mix(WithLuma(stone, 0.27), WithLuma(stone, 0.13),
                         LineCover(std::min(joint, 0.12 * scale - joint), 0.0012, pixel));
        } else {
            const Cell cell = Bond(across, along, 0.15, 0.085);
            const double face = 0.17 + 0.06 * Hash(cell.column + 700, cell.row) +
                                0.035 * (ValueNoise(x * 160, y * 160) - 0.5);
            colour = Mix(WithLuma(stone, face), WithLuma(stone, 0.09),
                         LineCover(cell.joint * scale, 0.0016, pixel));
        }
    }
    // Weathering, the lens' fall-off towards the corners and a fixed grain.
    const double du = u - 0.5, dv = y - 0.5;
    double luma =
        Luma(colour) * (1.0 + 0.25 * (ValueNoise(x * 7, y * 7) - 0.5)) * (1.0 - 0.35 * (du * du + dv * dv));
    luma += 0.012 * (Hash(static_cast<int>(x / pixel), static_cast<int>(y / pixel) + 9000) - 0.5);
    return Scale(colour, std::clamp(luma, 0.085, 0.295) / std::max(Luma(colour), 1e-6));
}

struct Gait {
    double legSwing, kneeBend, armSwing, elbowBend;  // radians, at full stride
    double cycle;                                    // ground covered by one cycle of both legs, in heights
};
constexpr Gait kWalk{0.42, 0.85, 0.45, 0.3, 0.78};
constexpr Gait kJog{0.55, 1.5, 0.6, 1.4, 1.15};

enum class Pattern { kPlain, kBands, kStripes, kChecks, kDiagonal };
// Every colour a figure wears is light enough (luma 0.55 and more) that shading keeps it above a luma key.
struct Cloth {
    Rgb colour, alternate;  // the pattern's two colours
    Pattern pattern;
};
struct Outfit {
    Cloth top, legs;
    Rgb skin, hair, shoes;
    bool cap;  // a peaked cap in the hair colour
};

// A figure's path: standing at `from` until `start`, then straight on at a steady speed to `to`, reached at
// `stop`, and standing there to the end of the loop. Places are (u, y of the feet).
struct Walker {
    double start, stop;
    Vec2 from, to;
    bool sideOn;  // false: faces the camera
    Gait gait;
    Outfit outfit;
};

constexpr Rgb kSkinLight{0.93, 0.76, 0.62}, kSkinDark{0.82, 0.62, 0.47};
constexpr Outfit kBandsAndChecks{{{0.98, 0.74, 0.40}, {0.90, 0.58, 0.32}, Pattern::kBands},
                                 {{0.58, 0.72, 0.96}, {0.47, 0.62, 0.90}, Pattern::kChecks},
                                 kSkinLight,
                                 {0.93, 0.83, 0.55},
                                 {0.88, 0.88, 0.85},
                                 false};
constexpr Outfit kTracksuit{{{0.58, 0.88, 0.72}, {0.44, 0.75, 0.62}, Pattern::kStripes},
                            {{0.88, 0.80, 0.62}, {0.77, 0.68, 0.52}, Pattern::kChecks},
                            kSkinDark,
                            {0.95, 0.95, 0.95},
                            {0.95, 0.60, 0.55},
                            true};
constexpr Outfit kCheckedJumper{{{0.98, 0.62, 0.74}, {0.98, 0.86, 0.89}, Pattern::kChecks},
                                {{0.74, 0.74, 0.77}, {0.62, 0.62, 0.66}, Pattern::kStripes},
                                kSkinLight,
                                {0.96, 0.56, 0.30},
                                {0.80, 0.80, 0.84},
                                false};
constexpr Outfit kDiagonalCoat{{{0.98, 0.89, 0.38}, {0.86, 0.71, 0.32}, Pattern::kDiagonal},
                               {{0.72, 0.80, 0.90}, {0.64, 0.72, 0.84}, Pattern::kPlain},
                               kSkinDark,
                               {0.90, 0.90, 0.87},
                               {0.95, 0.95, 0.92},
                               false};
constexpr std::array<Walker, 4> kStreetCast{{
    // A: a walk along the near pavement, left to right, 3.5 s at 0.12 widths a second.
    {0.5, 4.0, {0.26, 0.975}, {0.68, 0.975}, true, kWalk, kBandsAndChecks},
    // B: a jogger further off, right to left through the whole loop, off the frame at both ends.
    {0.0, DemoClip::kDurationSeconds, {1.10, 0.25}, {-0.22, 0.25}, true, kJog, kTracksuit},
    // C: from the near pavement up and away across the setts, stopping short at 3.5 s.
    {0.5, 3.5, {0.93, 0.975}, {0.80, 0.60}, true, kWalk, kCheckedJumper},
    // D: stands still, facing the camera, apart from everyone's path.
    {0.0, 0.0, {0.09, 0.62}, {0.09, 0.62}, false, kWalk, kDiagonalCoat},
}};

struct FigureState {
    double feetX, feetY;  // street units, the point on the ground between the feet
    double height;
    double facing;  // 1 right, -1 left (and 1 facing the camera)
    double phase;   // radians through the stride cycle
    double stride;  // 0 standing, 1 full stride
    double velocityU, velocityFeetY;
    bool moving;
};

FigureState StateOf(const Walker& walker, double t, double aspect) {
    const double span = walker.stop - walker.start;
    const double s = span > 0.0 ? Clamp01((t - walker.start) / span) : 0.0;
    FigureState state;
    state.feetX = (walker.from.x + (walker.to.x - walker.from.x) * s) * aspect;
    state.feetY = walker.from.y + (walker.to.y - walker.from.y) * s;
    state.height = FigureHeight(state.feetY);
    state.facing = walker.sideOn && walker.to.x < walker.from.x ? -1.0 : 1.0;
    state.moving = span > 0.0 && t >= walker.start && t < walker.stop;
    state.velocityU = state.moving ? (walker.to.x - walker.from.x) / span : 0.0;
    state.velocityFeetY = state.moving ? (walker.to.y - walker.from.y) / span : 0.0;
    // The legs keep pace with the ground covered, so the feet do not slide; they open and close over the
    // first and last 0.3 s of a walk that starts or ends inside the loop.
    const double dx = (walker.to.x - walker.from.x) * aspect, dy = walker.to.y - walker.from.y;
    const double meanHeight = 0.5 * (FigureHeight(walker.from.y) + FigureHeight(walker.to.y));
    state.phase = 2.0 * kPi * s * std::sqrt(dx * dx + dy * dy) / (walker.gait.cycle * meanHeight);
    const double opening = walker.start > 0.0 ? SmoothStep(walker.start, walker.start + 0.3, t) : 1.0;
    const double closing =
        walker.stop < DemoClip::kDurationSeconds ? 1.0 - SmoothStep(walker.stop - 0.3, walker.stop, t) : 1.0;
    state.stride = state.moving ? opening * closing : 0.0;
    return state;
}

enum class Garment { kTop, kLegs, kShoe, kSkin, kHead, kCap };

struct FigurePart {
    Garment garment;
    Vec2 a, b;      // segment ends of a capsule; centre and half size of the torso box
    double radius;  // capsule radius; corner radius of the box
    bool box;
    bool far;  // the limb on the far side, a little in shadow
};

// Back to front, in figure units, facing +x.
std::vector<FigurePart> FigureParts(const Walker& walker, double stride, double phase) {
    std::vector<FigurePart> parts;
    const Gait& gait = walker.gait;
    const auto limb = [](double angle) { return Vec2{std::sin(angle), -std::cos(angle)}; };
    const auto leg = [&](Vec2 hip, double thigh, double bend, bool far) {
        const Vec2 knee = hip + limb(thigh) * 0.235;
        const double shin = thigh - bend;
        const Vec2 ankle = knee + limb(shin) * 0.225;
        const Vec2 toe = walker.sideOn ? ankle + Vec2{std::cos(shin), std::sin(shin)} * 0.075
                                       : ankle + Vec2{hip.x > 0.0 ? 0.012 : -0.012, 0.0};
        parts.push_back({Garment::kLegs, hip, knee, 0.05, false, far});
        parts.push_back({Garment::kLegs, knee, ankle, 0.042, false, far});
        parts.push_back({Garment::kShoe, ankle, toe, 0.04, false, far});
    };
    const double elbow = 0.12 + (gait.elbowBend - 0.12) * stride;
    const auto arm = [&](Vec2 shoulder, double angle, double bend, bool far) {
        const Vec2 elbowAt = shoulder + limb(angle) * 0.17;
        const Vec2 wrist = elbowAt + limb(angle + bend) * 0.15;
        parts.push_back({Garment::kTop, shoulder, elbowAt, 0.04, false, far});
        parts.push_back({Garment::kTop, elbowAt, wrist, 0.035, false, far});
        parts.push_back({Garment::kSkin, wrist, wrist + limb(angle + bend) * 0.03, 0.036, false, far});
    };
    const auto headAndNeck = [&](Vec2 head) {
        parts.push_back({Garment::kSkin, {head.x - 0.005, 0.80}, {head.x, 0.85}, 0.035, false, false});
        parts.push_back({Garment::kHead, head, head, 0.09, false, false});
        if (walker.sideOn)
            parts.push_back({Garment::kSkin, head + Vec2{0.085, -0.005}, head + Vec2{0.085, -0.005}, 0.022,
                             false, false});
        if (walker.outfit.cap)
            parts.push_back(
                {Garment::kCap, head + Vec2{0.02, 0.04}, head + Vec2{0.13, 0.035}, 0.016, false, false});
    };
    if (!walker.sideOn) {
        for (double side : {-1.0, 1.0}) leg({side * 0.055, 0.5}, side * 0.02, 0.0, false);
        parts.push_back({Garment::kTop, {0.0, 0.64}, {0.135, 0.17}, 0.07, true, false});
        for (double side : {-1.0, 1.0}) arm({side * 0.14, 0.77}, side * 0.16, -side * 0.1, false);
        headAndNeck({0.0, 0.905});
        return parts;
    }
    const double s = std::sin(phase), c = std::cos(phase);
    const Vec2 hip{0.0, 0.5}, shoulder{0.005, 0.775};
    const double farLeg = gait.legSwing * stride * s, swing = gait.armSwing * stride * s;
    arm(shoulder, -swing, elbow, true);
    leg(hip, farLeg, gait.kneeBend * stride * std::pow(std::max(c, 0.0), 2.0), true);
    leg(hip, -farLeg, gait.kneeBend * stride * std::pow(std::max(-c, 0.0), 2.0), false);
    parts.push_back({Garment::kTop, {0.005, 0.64}, {0.085, 0.17}, 0.06, true, false});
    headAndNeck({0.02, 0.905});
    arm(shoulder, swing, elbow, false);
    return parts;
}

double PartDistance(const FigurePart& part, Vec2 q, double* along) {
    if (part.box) {
        *along = 0.0;
        return RoundedBoxDistance(q, part.a, part.b, part.radius);
    }
    return CapsuleDistance(q, part.a, part.b, part.radius, along);
}

bool PatternAt(Pattern pattern, Vec2 q) {
    switch (pattern) {
        case Pattern::kPlain:
            return false;
        case Pattern::kBands:
            return Odd(q.y * 30.0);
        case Pattern::kStripes:
            return Odd(q.x * 32.0);
        case Pattern::kChecks:
            return Odd(q.x * 20.0) != Odd(q.y * 20.0);
        case Pattern::kDiagonal:
            return Odd((q.x + q.y) * 24.0);
    }
    return false;
}

// Colour of a part at figure point q; `depth` is 0 at its edge and 1 well inside, for rounding light.
Rgb ShadeFigure(const FigurePart& part, const Walker& walker, Vec2 q, double along, double depth) {
    const Outfit& outfit = walker.outfit;
    // Limbs carry their pattern along their own axis, so it swings with them.
    const Vec2 axis = part.b - part.a;
    const double length = Length(axis);
    const Vec2 local = part.box || length < 1e-9
                           ? q
                           : Vec2{Dot(q - part.a, {axis.y / length, -axis.x / length}), along * length};
    Rgb colour{1.0, 0.0, 1.0};
    switch (part.garment) {
        case Garment::kTop:
            colour = PatternAt(outfit.top.pattern, local) ? outfit.top.alternate : outfit.top.colour;
            break;
        case Garment::kLegs:
            colour = PatternAt(outfit.legs.pattern, local) ? outfit.legs.alternate : outfit.legs.colour;
            break;
        case Garment::kShoe:
            colour = outfit.shoes;
            break;
        case Garment::kSkin:
            colour = outfit.skin;
            break;
        case Garment::kCap:
            colour = outfit.hair;
            break;
        case Garment::kHead: {
            const Vec2 d = q - part.a;
            const bool hair = walker.sideOn ? d.y > 0.015 || (d.x < -0.035 && d.y > -0.06)
                                            : d.y > 0.03 || (std::fabs(d.x) > 0.06 && d.y > -0.04);
            colour = hair ? outfit.hair : outfit.skin;
            // Eyes, dark enough to read, light enough to stay inside the key.
            const bool eye = walker.sideOn ? Length(d - Vec2{0.045, 0.012}) < 0.012
                                           : Length(Vec2{std::fabs(d.x) - 0.032, d.y - 0.005}) < 0.011;
            if (!hair && eye) colour = Scale(colour, 0.7);
            break;
        }
    }
    return Scale(colour, (0.86 + 0.14 * depth) * (part.far ? 0.9 : 1.0));
}

// A figure's extent in figure units over every pose of its stride, sampled densely, with a little room for
// what falls between the samples.
struct Envelope {
    double halfWidth, bottom, top;
};
Envelope EnvelopeOf(const Walker& walker) {
    Envelope envelope{0.0, 1e9, -1e9};
    const bool walks = walker.stop > walker.start;
    const int strides = walks ? 8 : 0, phases = walks ? 720 : 1;
    for (int i = 0; i <= strides; ++i) {
        for (int k = 0; k < phases; ++k) {
            const double stride = walks ? static_cast<double>(i) / strides : 0.0;
            for (const FigurePart& part : FigureParts(walker, stride, 2.0 * kPi * k / phases)) {
                const Vec2 reach = part.box ? part.b : Vec2{part.radius, part.radius};
                const Vec2 ends[2] = {part.a, part.box ? part.a : part.b};
                for (const Vec2& end : ends) {
                    envelope.halfWidth = std::max(envelope.halfWidth, std::fabs(end.x) + reach.x);
                    envelope.bottom = std::min(envelope.bottom, end.y - reach.y);
                    envelope.top = std::max(envelope.top, end.y + reach.y);
                }
            }
        }
    }
    constexpr double kRoom = 0.004;
    return {envelope.halfWidth + kRoom, envelope.bottom - kRoom, envelope.top + kRoom};
}
const std::array<Envelope, 4>& StreetEnvelopes() {
    static const std::array<Envelope, 4> envelopes = [] {
        std::array<Envelope, 4> result{};
        for (size_t i = 0; i < kStreetCast.size(); ++i) result[i] = EnvelopeOf(kStreetCast[i]);
        return result;
    }();
    return envelopes;
}

double StreetTime(double seconds) {
    return std::fmod(std::max(seconds, 0.0), DemoClip::kDurationSeconds);
}

Image StreetFrame(double seconds, int width, int height) {
    Image image(width, height);
    const double h = height;
    const double aspect = static_cast<double>(width) / h;
    const double pixel = 1.0 / h;
    std::vector<Rgb> picture(static_cast<size_t>(width) * height);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px)
            picture[static_cast<size_t>(py) * width + px] =
                StreetBackground((px + 0.5) * pixel, (py + 0.5) * pixel, aspect, pixel);
    }

    const double t = StreetTime(seconds);
    const std::vector<DemoClip::StreetFigure> boxes = DemoClip::StreetFigures(seconds, width, height);
    // Far figures first, so that a nearer one would cover them.
    std::array<size_t, 4> order{0, 1, 2, 3};
    std::array<FigureState, 4> states;
    for (size_t i = 0; i < order.size(); ++i) states[i] = StateOf(kStreetCast[i], t, aspect);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return states[a].feetY < states[b].feetY; });

    const double feather = kStreetEdgePixels * pixel;
    for (size_t i : order) {
        const Walker& walker = kStreetCast[i];
        const FigureState& state = states[i];
        const DemoClip::StreetFigure& box = boxes[i];
        const std::vector<FigurePart> parts = FigureParts(walker, state.stride, state.phase);
        // Pixels whose centres lie in the box: (p + 0.5) / size within centre +- half.
        const int x0 = std::max(0, static_cast<int>(std::ceil((box.centreX - box.halfWidth) * width - 0.5)));
        const int x1 =
            std::min(width - 1, static_cast<int>(std::floor((box.centreX + box.halfWidth) * width - 0.5)));
        const int y0 =
            std::max(0, static_cast<int>(std::ceil((box.centreY - box.halfHeight) * height - 0.5)));
        const int y1 =
            std::min(height - 1, static_cast<int>(std::floor((box.centreY + box.halfHeight) * height - 0.5)));
        for (int py = y0; py <= y1; ++py) {
            for (int px = x0; px <= x1; ++px) {
                const Vec2 q{((px + 0.5) * pixel - state.feetX) * state.facing / state.height,
                             (state.feetY - (py + 0.5) * pixel) / state.height};
                Rgb& colour = picture[static_cast<size_t>(py) * width + px];
                for (const FigurePart& part : parts) {
                    double along = 0.0;
                    const double distance = PartDistance(part, q, &along);
                    const double coverage =
                        1.0 - SmoothStep(-0.5 * feather, 0.5 * feather, distance * state.height);
                    if (coverage <= 0.0) continue;
                    const double depth = Clamp01(-distance / std::min(part.radius, 0.05));
                    colour = Mix(colour, ShadeFigure(part, walker, q, along, depth), coverage);
                }
            }
        }
    }

    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const Rgb& colour = picture[static_cast<size_t>(py) * width + px];
            uint8_t* out = image.Pixel(px, py);
            out[0] = ToByte(colour.r);
            out[1] = ToByte(colour.g);
            out[2] = ToByte(colour.b);
            out[3] = 255;
        }
    }
    return image;
}

}  // namespace

std::unique_ptr<DemoClip> DemoClip::Named(std::string_view name) {
    if (name == "dancer") return std::make_unique<DemoClip>(Kind::kDancer);
    if (name == "scene") return std::make_unique<DemoClip>(Kind::kScene);
    if (name == "street") return std::make_unique<DemoClip>(Kind::kStreet);
    return nullptr;
}

std::vector<std::string> DemoClip::Names() {
    return {"dancer", "scene", "street"};
}

std::vector<DemoClip::StreetFigure> DemoClip::StreetFigures(double seconds, int width, int height) {
    std::vector<StreetFigure> figures;
    if (width <= 0 || height <= 0) return figures;
    const double aspect = static_cast<double>(width) / height;
    const double t = StreetTime(seconds);
    // Beyond the figure's soft edge by one more pixel, so that the box's own outermost pixels are street.
    const double margin = (0.5 * kStreetEdgePixels + 1.0) / height;
    for (size_t i = 0; i < kStreetCast.size(); ++i) {
        const FigureState state = StateOf(kStreetCast[i], t, aspect);
        const Envelope& envelope = StreetEnvelopes()[i];
        // The box's middle sits a fixed share of the figure's height above its feet, and that height
        // follows the feet down the frame.
        const double middle = 0.5 * (envelope.top + envelope.bottom);
        StreetFigure figure;
        figure.centreX = state.feetX / aspect;
        figure.centreY = state.feetY - middle * state.height;
        figure.halfWidth = (envelope.halfWidth * state.height + margin) / aspect;
        figure.halfHeight = 0.5 * (envelope.top - envelope.bottom) * state.height + margin;
        figure.velocityX = state.velocityU;
        figure.velocityY = state.velocityFeetY * (1.0 - middle * kHeightPerY);
        figure.moving = state.moving;
        figures.push_back(figure);
    }
    return figures;
}

Image DemoClip::Frame(int index, double seconds, int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    switch (kind_) {
        case Kind::kDancer:
            return DancerFrame(seconds, width, height);
        case Kind::kScene:
            return SceneFrame(index, seconds, width, height);
        case Kind::kStreet:
            return StreetFrame(seconds, width, height);
    }
    return {};
}

}  // namespace fxhost
