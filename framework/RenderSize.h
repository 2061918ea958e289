// The size arithmetic of a frame: the field grid, the render scale and the internal render size.
#pragma once

#include <cstdint>

namespace fx {

constexpr int kFieldWidth = 480;
constexpr float kFieldTexelX = 1.0f / 480.0f;
// Outputs above this many pixels (3840 x 2160) render reduced when the scale is "Auto".
constexpr double kAutoScalePixelBudget = 8294400.0;
// Above this render area the inertia displacement is low-passed once per frame instead of per pixel.
constexpr int64_t kLargeOutputPixels = 4000000;

// Height of the field grid for a viewport: 480 x H / W rounded (halves away from zero), at least 16 and at
// most kMaxFieldHeight and the context's largest texture. Taller viewports get taller field texels: the
// fields cost grows with this height, and a grid twice as tall as wide resolves any subject.
constexpr int kMaxFieldHeight = 960;
int FieldHeight(int viewportWidth, int viewportHeight, int maxTextureSize = 16384);

// Scale for the Render_Scale option value ("Auto" 0, "Full" 1, "75%" 2, "50%" 3; anything else is "Auto").
float RenderScale(float renderScaleOption, int width, int height);

struct RenderSize {
    int width;
    int height;
    int unclampedHeight;
};
// Each side times the scale in single precision, rounded halves away from zero, at least 16 and at most the
// context's largest texture (the reduced render lives in one).
RenderSize ScaledRenderSize(int width, int height, float scale, int maxTextureSize = 16384);

}  // namespace fx
