#include "framework/memory/MemorySizes.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

// A size from a single-precision product: rounded halves away from zero, at least 8; anything that is not a
// finite number counts as nothing, and the conversion never overflows.
int SideOf(float scaled) {
    const double rounded = std::round(static_cast<double>(scaled));
    if (!std::isfinite(rounded)) return kMinMemorySide;
    return static_cast<int>(std::clamp(rounded, static_cast<double>(kMinMemorySide), 1.0e9));
}

TargetSize WithinTextures(TargetSize size, int maxTextureSize) {
    const int limit = std::max(kMinMemorySide, maxTextureSize);
    return {std::min(size.width, limit), std::min(size.height, limit)};
}

}  // namespace

TargetSize AreaCap(int width, int height, double budget) {
    const double ratio = static_cast<double>(width) * static_cast<double>(height) / budget;
    if (!(ratio > 1.0)) return {width, height};
    // In double precision: 2560 x 1440 must come out at exactly 1920 x 1080.
    const double factor = 1.0 / std::sqrt(ratio);
    const auto side = [&](int value) {
        return std::max(kMinMemorySide, static_cast<int>(std::trunc(static_cast<double>(value) * factor)));
    };
    return {side(width), side(height)};
}

TargetSize ViewportMemorySize(int viewportWidth, int viewportHeight, float scale, int maxTextureSize) {
    const int width = SideOf(static_cast<float>(viewportWidth) * scale);
    const int height = SideOf(static_cast<float>(viewportHeight) * scale);
    return WithinTextures(AreaCap(width, height, kMemoryPixelBudget), maxTextureSize);
}

TargetSize PreSize(const RenderSize& render, const PreSettings& settings, int maxTextureSize) {
    if (settings.fixedWidth > 0) return {settings.fixedWidth, settings.fixedHeight};
    const float renderHeight = static_cast<float>(render.height);
    float p = settings.scale;
    float rows = renderHeight * p;
    if (render.unclampedHeight > 720) {
        // Large outputs keep at least 720 rows of the smooth part.
        if (rows < 720.0f) {
            p = 720.0f / renderHeight;
            rows = 720.0f;
        }
    } else if (renderHeight > rows) {
        // Small outputs are cheap enough at full internal size.
        p = 1.0f;
        rows = renderHeight;
    }
    const int width = SideOf(p * static_cast<float>(render.width));
    const int height = SideOf(rows);
    // Written so that a budget that is not a number takes the minimum.
    const double budget =
        settings.pixelBudget > kMinPrePixelBudget ? settings.pixelBudget : kMinPrePixelBudget;
    return WithinTextures(AreaCap(width, height, budget), maxTextureSize);
}

}  // namespace fx
