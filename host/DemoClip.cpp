#include "DemoClip.h"

#include <algorithm>
#include <array>
#include <cmath>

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

}  // namespace

std::unique_ptr<DemoClip> DemoClip::Named(std::string_view name) {
    if (name == "dancer") return std::make_unique<DemoClip>(Kind::kDancer);
    if (name == "scene") return std::make_unique<DemoClip>(Kind::kScene);
    return nullptr;
}

std::vector<std::string> DemoClip::Names() {
    return {"dancer", "scene"};
}

Image DemoClip::Frame(int index, double seconds, int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    return kind_ == Kind::kDancer ? DancerFrame(seconds, width, height)
                                  : SceneFrame(index, seconds, width, height);
}

}  // namespace fxhost
