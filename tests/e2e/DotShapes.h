// How much of a picture is drawn as round dots: the share of the opaque area that lies in dot-like connected
// components. A dot grid that keeps its shape on a moving subject scores as high as one at rest; dots that
// smear into blobs, merge or tear score lower.
#pragma once

#include "Image.h"

#include <vector>

namespace fxhost::test {

// One 4-connected component of opaque pixels, with its area and second moments (pixels squared).
struct OpaqueComponent {
    int area = 0;
    double varianceX = 0.0, varianceY = 0.0, covariance = 0.0;
};

// Components of the pixels whose alpha is at least `alphaThreshold`.
std::vector<OpaqueComponent> OpaqueComponents(const PremultipliedImage& image, float alphaThreshold = 0.5f);

// The median area of the components: the area of a dot at rest when taken from a still grid.
double MedianArea(const std::vector<OpaqueComponent>& components);

// Dot-like: area within 0.5 to 1.6 of the resting dot's, not elongated (principal axes within 1.6 of each
// other) and filled (the area at least 0.8 of the ellipse its moments describe).
bool IsDotLike(const OpaqueComponent& component, double restingArea);

struct DotShare {
    double roundArea = 0.0;
    double totalArea = 0.0;
    double Share() const { return totalArea > 0.0 ? roundArea / totalArea : 0.0; }
    DotShare& operator+=(const DotShare& other) {
        roundArea += other.roundArea;
        totalArea += other.totalArea;
        return *this;
    }
};
DotShare MeasureDotShare(const std::vector<OpaqueComponent>& components, double restingArea);

}  // namespace fxhost::test
