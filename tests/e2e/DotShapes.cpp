/*
 * Flood-fills the opaque pixels of a picture into 4-connected components and keeps just the area
 * and second moments of each, so the later steps never look at pixels again. A caller takes the
 * resting area from a still frame with MedianArea and passes it to MeasureDotShare, which lets
 * IsDotLike decide whether a component counts towards the round area as well as the total. The
 * functions share no state.
 */
#include "DotShapes.h"

#include <algorithm>
#include <cmath>

namespace fxhost::test {

std::vector<OpaqueComponent> OpaqueComponents(const PremultipliedImage& image, float alphaThreshold) {
    const int w = image.width, h = image.height;
    std::vector<int> label(static_cast<size_t>(w) * h, -1);
    const auto opaque = [&](int x, int y) { return image.Pixel(x, y)[3] >= alphaThreshold; };
    std::vector<OpaqueComponent> components;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (label[start] >= 0 || !opaque(start % w, start / w)) continue;
        const int id = static_cast<int>(components.size());
        double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumYY = 0.0, sumXY = 0.0;
        int area = 0;
        // Pixels are labelled when pushed, not when popped; otherwise two neighbours could push
        // the same pixel and the area would count it twice.
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            const int x = index % w, y = index / w;
            ++area;
            sumX += x;
            sumY += y;
            sumXX += static_cast<double>(x) * x;
            sumYY += static_cast<double>(y) * y;
            sumXY += static_cast<double>(x) * y;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                // The bounds test has to precede the index: x = -1 would otherwise address the
                // last pixel of the row above.
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const int next = n[1] * w + n[0];
                if (label[next] >= 0 || !opaque(n[0], n[1])) continue;
                label[next] = id;
                stack.push_back(next);
            }
        }
        OpaqueComponent component;
        component.area = area;
        // The starting pixel is always counted, so the area is at least 1 here.
        const double meanX = sumX / area, meanY = sumY / area;
        component.varianceX = sumXX / area - meanX * meanX;
        component.varianceY = sumYY / area - meanY * meanY;
        component.covariance = sumXY / area - meanX * meanY;
        components.push_back(component);
    }
    return components;
}

double MedianArea(const std::vector<OpaqueComponent>& components) {
    if (components.empty()) return 0.0;
    std::vector<int> areas;
    for (const OpaqueComponent& component : components) areas.push_back(component.area);
    // With an even count this picks the upper of the two middle values: 10, 20, 30 and 40 give 30,
    // not 25.
    std::nth_element(areas.begin(), areas.begin() + static_cast<long>(areas.size() / 2), areas.end());
    return areas[areas.size() / 2];
}

bool IsDotLike(const OpaqueComponent& component, double restingArea) {
    const double area = component.area;
    // A resting area of 0, which MedianArea returns for an empty picture, makes nothing dot-like
    // instead of everything.
    if (restingArea <= 0.0 || area < 0.5 * restingArea || area > 1.6 * restingArea) return false;
    // Principal variances of the component; each pixel adds 1/12 of its own extent, which the variances of
    // pixel centres leave out.
    const double mean = 0.5 * (component.varianceX + component.varianceY) + 1.0 / 12.0;
    // Mean plus and minus spread are the eigenvalues of the covariance matrix, so elongation is
    // found at any angle. Three pixels in a row have variances 2/3 and 0: mean 5/12, spread 1/3,
    // hence 3/4 and 1/12, an axis ratio of 3, which is refused.
    const double spread = std::sqrt(0.25 * (component.varianceX - component.varianceY) *
                                        (component.varianceX - component.varianceY) +
                                    component.covariance * component.covariance);
    const double major = mean + spread, minor = mean - spread;
    if (minor <= 0.0 || std::sqrt(major / minor) > 1.6) return false;
    // A uniform ellipse with these variances covers 4 pi sqrt(major minor).
    const double ellipseArea = 4.0 * 3.14159265358979 * std::sqrt(major * minor);
    // A filled disc of radius 3 has variance 9/4 on both axes, and the formula returns its area, 9
    // pi. A ring has larger variances for fewer pixels, so it falls short.
    return area >= 0.8 * ellipseArea;
}

DotShare MeasureDotShare(const std::vector<OpaqueComponent>& components, double restingArea) {
    DotShare share;
    for (const OpaqueComponent& component : components) {
        share.totalArea += component.area;
        if (IsDotLike(component, restingArea)) share.roundArea += component.area;
    }
    return share;
}

}  // namespace fxhost::test
