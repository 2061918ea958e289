// The sizes of the memory-pass targets: echo frames and state follow the host viewport, the pre-pass the
// internal render size; all are kept within a pixel budget by the area cap.
#pragma once

#include "framework/RenderSize.h"

namespace fx {

// Echo frames and state never exceed one 1920 x 1080 frame of pixels, whatever the output size.
constexpr double kMemoryPixelBudget = 2073600.0;
// The smallest pixel budget an effect may give its pre-pass.
constexpr double kMinPrePixelBudget = 4096.0;
// Memory targets are at least this many texels on each side.
constexpr int kMinMemorySide = 8;

struct TargetSize {
    int width = 0;
    int height = 0;
    bool operator==(const TargetSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const TargetSize& other) const { return !(*this == other); }
};

// Both sides (each already at least 8) scaled down together, truncated, so that the area fits the budget;
// each side stays at least 8.
TargetSize AreaCap(int width, int height, double budget);

// The echo and state size: each side of the host viewport times the scale (single precision, rounded
// halves away from zero), at least 8, area-capped to kMemoryPixelBudget, and at most the context's largest
// texture.
TargetSize ViewportMemorySize(int viewportWidth, int viewportHeight, float scale, int maxTextureSize = 16384);

struct PreSettings {
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int fixedWidth = 0;  // above 0: the exact size (per-cell data)
    int fixedHeight = 0;
};

// The pre-pass size for an internal render size: at least 720 rows when the output is taller than 720
// (unclampedHeight, the scaled height before its minimum), the full internal size when it is not, within
// the pixel budget; or exactly the fixed size. A fixed size may be one no target can have; creating it
// then fails.
TargetSize PreSize(const RenderSize& render, const PreSettings& settings, int maxTextureSize = 16384);

}  // namespace fx
