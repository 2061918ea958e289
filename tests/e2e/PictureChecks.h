// Invariants on what a plug-in returns, with messages that say where and by how much they fail.
#pragma once

#include "Image.h"

#include <string>

namespace fxhost::test {

// Float rounding in a shader that multiplies colour by alpha stays far below this; one 8-bit step is 0.0039.
constexpr float kPremultipliedTolerance = 1e-4f;

// Empty when every value is a number in 0..1 and no colour exceeds its alpha; otherwise the first bad pixel
// and how many there are.
std::string InvalidPremultiplied(const PremultipliedImage& image, float tolerance = kPremultipliedTolerance);

// The largest alpha in the picture: near 0 when nothing was drawn.
float MaxAlpha(const PremultipliedImage& image);

struct Difference {
    float max = 0.0f;
    double mean = 0.0;
};
// Over all four channels, leaving out `border` pixels on each side.
Difference Compare(const PremultipliedImage& a, const PremultipliedImage& b, int border = 0);

// Writes |a - b| (scaled up to be seen) next to both pictures in the output folder, for a failing test to
// point at; returns the path of the difference image.
std::string WriteDifference(const std::string& name, const PremultipliedImage& a,
                            const PremultipliedImage& b);

}  // namespace fxhost::test
