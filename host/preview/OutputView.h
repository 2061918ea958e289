// The plug-in's output shown in the preview window: the background first (checker or a colour, in the
// output's own pixels, as fxhost::Background flattens), then the premultiplied picture over it with
// blending ONE, ONE_MINUS_SRC_ALPHA, fitted into an area of the window's framebuffer keeping its aspect.
#pragma once

#include "Background.h"

#include <cstdint>

namespace fxhost::preview {

// A rectangle in framebuffer pixels, GL's origin at the bottom left.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest rectangle of the picture's aspect centred in `area`.
PixelRect FitKeepingAspect(const PixelRect& area, int pictureWidth, int pictureHeight);

class OutputView {
public:
    OutputView() = default;
    OutputView(const OutputView&) = delete;
    OutputView& operator=(const OutputView&) = delete;

    // Draws into the bound framebuffer; compiles its program on first use. Leaves blending off, program 0,
    // vertex array 0, unit 0 with no texture bound, and the viewport at `target`.
    void Draw(uint32_t texture, int pictureWidth, int pictureHeight, const Background& background,
              const PixelRect& target);
    void Release();

private:
    uint32_t program_ = 0;
    uint32_t vertexArray_ = 0;
    int modeLocation_ = -1;
    int lightLocation_ = -1;
    int darkLocation_ = -1;
    int pixelScaleLocation_ = -1;
    int originLocation_ = -1;
};

}  // namespace fxhost::preview
