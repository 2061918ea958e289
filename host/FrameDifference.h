// How far two renders of a frame are apart. Pictures are compared as a host reading the plug-in's output
// into RGBA8 sees them: every channel of the premultiplied RGBA rounded to 8 bits, so the unit is one level
// of 255 and rounding noise below half a level does not count.
#pragma once

#include "Image.h"

namespace fxhost {

struct FrameDifference {
    int max = 0;        // the largest |a - b| over every channel of every pixel, in levels
    double mean = 0.0;  // the mean |a - b| over every channel of every pixel, in levels

    // Throws std::invalid_argument when the sizes differ.
    static FrameDifference Measure(const PremultipliedImage& a, const PremultipliedImage& b);
};

// A channel of the premultiplied picture in 8-bit levels: clamped to 0..1 and rounded.
int Level(float value);

// Each pixel's largest channel difference as an opaque heat map: black where there is none, then from dark
// red through orange and yellow to white at `brightest` levels (the frame's largest difference). Any
// difference at all is at least dark red, so that a single level stands out from black.
Image DifferenceHeatMap(const PremultipliedImage& a, const PremultipliedImage& b, int brightest);

}  // namespace fxhost
