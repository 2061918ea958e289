#include "framework/RenderSize.h"

#include <algorithm>
#include <cmath>

namespace fx {

int FieldHeight(int viewportWidth, int viewportHeight, int maxTextureSize) {
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    // In double and clamped before the conversion: no overflow whatever the viewport (long is 32 bits on
    // Windows), and never a texture the context cannot make.
    const double limit = std::max(16, std::min(kMaxFieldHeight, maxTextureSize));
    return static_cast<int>(std::clamp(std::round(480.0 * h / w), 16.0, limit));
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

RenderSize ScaledRenderSize(int width, int height, float scale, int maxTextureSize) {
    const double limit = std::max(16, maxTextureSize);
    const double w = std::round(static_cast<double>(static_cast<float>(width) * scale));
    const double h = std::round(static_cast<double>(static_cast<float>(height) * scale));
    const auto side = [&](double v) {
        return static_cast<int>(std::clamp(std::isfinite(v) ? v : 16.0, 16.0, limit));
    };
    return {side(w), side(h), static_cast<int>(std::clamp(std::isfinite(h) ? h : 0.0, -limit, limit))};
}

}  // namespace fx
