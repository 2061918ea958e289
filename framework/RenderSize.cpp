#include "framework/RenderSize.h"

#include <algorithm>
#include <cmath>

namespace fx {

int FieldHeight(int viewportWidth, int viewportHeight) {
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    return static_cast<int>(std::max(16L, std::lround(480.0 * h / w)));
}

float RenderScale(float renderScaleOption, int width, int height) {
    // NaN and values beyond the options fall through to "Auto".
    const float rounded = std::isfinite(renderScaleOption) ? std::round(renderScaleOption) : 0.0f;
    if (rounded == 1.0f) return 1.0f;
    if (rounded == 2.0f) return 0.75f;
    if (rounded == 3.0f) return 0.5f;
    const double area = static_cast<double>(width) * static_cast<double>(height);
    if (area <= 1.0) return 1.0f;
    const float c = static_cast<float>(std::sqrt(kAutoScalePixelBudget / area));
    return c < 0.92f ? c : 1.0f;
}

RenderSize ScaledRenderSize(int width, int height, float scale) {
    const long w = std::lround(static_cast<float>(width) * scale);
    const long h = std::lround(static_cast<float>(height) * scale);
    return {static_cast<int>(std::max(16L, w)), static_cast<int>(std::max(16L, h)), static_cast<int>(h)};
}

}  // namespace fx
