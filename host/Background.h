// What a premultiplied picture is shown or flattened over: a checkerboard (the usual sign of transparency),
// black, white or any colour. Used where an output cannot keep alpha (H.264, the preview window, contact
// sheets, difference images).
#pragma once

#include "Image.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fxhost {

struct Background {
    enum class Kind { kChecker, kColour };
    Kind kind = Kind::kChecker;
    uint8_t rgb[3] = {0, 0, 0};

    // "checker", "black", "white", "grey" or "#RRGGBB". Throws std::invalid_argument naming the choices.
    static Background Parse(std::string_view text);
    static Background Colour(uint8_t r, uint8_t g, uint8_t b);
    std::string ToString() const;

    // The background's own colour at a pixel: 16-pixel squares of light and dark grey for the checker.
    void At(int x, int y, uint8_t out[3]) const;
};

// The picture over the background, opaque (alpha 255 everywhere): colour + background * (1 - alpha),
// rounded to 8 bits.
Image Flatten(const PremultipliedImage& picture, const Background& background);
Image Flatten(const Image& picture, const Background& background);

}  // namespace fxhost
