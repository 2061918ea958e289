/*
 * Compares two premultiplied pictures of equal size in whole 8-bit levels, either as a maximum and
 * mean over all channels or as a picture that colours each pixel by its largest channel
 * difference. Both paths round through Level before subtracting, so they agree on what counts as a
 * difference.
 */
#include "FrameDifference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fxhost {
namespace {

void CheckSameSize(const PremultipliedImage& a, const PremultipliedImage& b) {
    if (a.width != b.width || a.height != b.height) {
        throw std::invalid_argument("pictures of " + std::to_string(a.width) + "x" +
                                    std::to_string(a.height) + " and " + std::to_string(b.width) + "x" +
                                    std::to_string(b.height) + " cannot be compared");
    }
}

// The heat map's colours at evenly spaced points from a difference just above none (0) to the brightest
// (1), interpolated linearly in between.
constexpr std::array<std::array<float, 3>, 5> kRamp = {{
    {110, 0, 0},
    {200, 30, 0},
    {250, 130, 0},
    {255, 220, 40},
    {255, 255, 255},
}};

void RampColour(float t, uint8_t out[3]) {
    const float position = std::clamp(t, 0.0f, 1.0f) * (kRamp.size() - 1);
    // At t = 1 the position is 4; capping `low` at 3 keeps low + 1 inside the table, and blend = 1
    // gives white. At t = 0.125 the position is 0.5, halfway between the first two colours: 155,
    // 15, 0.
    const size_t low = std::min(static_cast<size_t>(position), kRamp.size() - 2);
    const float blend = position - low;
    for (int c = 0; c < 3; ++c) {
        const float value = kRamp[low][c] + (kRamp[low + 1][c] - kRamp[low][c]) * blend;
        out[c] = static_cast<uint8_t>(std::lround(value));
    }
}

}  // namespace

int Level(float value) {
    // Halves round away from zero: 0.5 becomes 127.5 and then 128.
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

FrameDifference FrameDifference::Measure(const PremultipliedImage& a, const PremultipliedImage& b) {
    CheckSameSize(a, b);
    FrameDifference difference;
    // A 3840x2160 picture has about 33 million channels, whose sum can reach 8.5 billion, too much
    // for 32 bits.
    long long sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = std::abs(Level(a.pixels[i]) - Level(b.pixels[i]));
        difference.max = std::max(difference.max, d);
        sum += d;
    }
    if (!a.pixels.empty()) difference.mean = static_cast<double>(sum) / static_cast<double>(a.pixels.size());
    return difference;
}

Image DifferenceHeatMap(const PremultipliedImage& a, const PremultipliedImage& b, int brightest) {
    CheckSameSize(a, b);
    Image map(a.width, a.height);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const float* p = a.Pixel(x, y);
            const float* q = b.Pixel(x, y);
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(Level(p[c]) - Level(q[c])));
            uint8_t* out = map.Pixel(x, y);
            // Set before the early exit, so unchanged pixels are opaque as well.
            out[3] = 255;
            if (d == 0) continue;  // stays black
            // A scale of at least one level, and (d - 1) so that one level is the ramp's darkest colour.
            const int top = std::max(brightest, 2);
            // With brightest = 9, d = 1 gives 0, d = 5 gives 0.5 and d = 9 or more gives 1. The
            // minimum of 2 for `top` keeps the divisor from being zero.
            RampColour(static_cast<float>(std::min(d, top) - 1) / static_cast<float>(top - 1), out);
        }
    }
    return map;
}

}  // namespace fxhost
