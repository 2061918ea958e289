// Text drawn into a picture on the CPU with stb_easy_font's built-in bitmap font, for the labels of contact
// sheets and difference images: no GL, no font file. The font is ASCII; a middle dot is drawn too, and any
// other character shows as '?'. At scale 1 a character is about 6 pixels wide and 8 high.
#pragma once

#include "Image.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fxhost {

class BitmapText {
public:
    // From the top of one line to the top of the next at scale 1: the glyphs' rows and a gap.
    static constexpr int kLineHeight = 11;

    // The width in pixels of `text` drawn at `scale`.
    static int Width(std::string_view text, int scale = 1);
    // Draws `text` with the top-left corner of its line at (x, y), opaque in `rgb`, clipped to the image;
    // each font pixel becomes a square of `scale` x `scale`.
    static void Draw(Image& image, int x, int y, std::string_view text, const uint8_t rgb[3], int scale = 1);
    // `text`, or its start followed by "..." when it is wider than `width` pixels.
    static std::string Fit(std::string_view text, int width, int scale = 1);
};

}  // namespace fxhost
