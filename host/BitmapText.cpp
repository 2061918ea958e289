#include "BitmapText.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif

#include <stb/stb_easy_font.h>

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <array>
#include <cstring>

namespace fxhost {
namespace {

// U+00B7 in UTF-8, the separator of the labels ("frame 12 · 0.40 s").
constexpr std::string_view kMiddleDot = "\xC2\xB7";
constexpr int kMiddleDotAdvance = 4;

// One character of the text as the font draws it: a printable ASCII character, or the middle dot (0).
struct Glyph {
    char character;
    size_t bytes;  // its length in the UTF-8 text
};

Glyph GlyphAt(std::string_view text, size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 32 && byte < 127) return {static_cast<char>(byte), 1};
    if (text.substr(at, kMiddleDot.size()) == kMiddleDot) return {0, kMiddleDot.size()};
    // Anything else: one '?' for the whole UTF-8 sequence (a lead byte and its continuation bytes).
    size_t length = 1;
    if (byte >= 0xC0)
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
    return {'?', length};
}

int Advance(char character) {
    if (character == 0) return kMiddleDotAdvance;
    std::array<char, 2> one = {character, 0};
    return stb_easy_font_width(one.data());
}

void FillSquare(Image& image, int x0, int y0, int x1, int y1, const uint8_t rgb[3]) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width);
    y1 = std::min(y1, image.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* pixel = image.Pixel(x, y);
            std::copy(rgb, rgb + 3, pixel);
            pixel[3] = 255;
        }
    }
}

}  // namespace

int BitmapText::Width(std::string_view text, int scale) {
    int width = 0;
    for (size_t at = 0; at < text.size();) {
        const Glyph glyph = GlyphAt(text, at);
        width += Advance(glyph.character);
        at += glyph.bytes;
    }
    return width * scale;
}

void BitmapText::Draw(Image& image, int x, int y, std::string_view text, const uint8_t rgb[3], int scale) {
    // A character is at most a few dozen quads of 64 bytes each.
    constexpr size_t kQuadBytes = 64;
    std::array<char, kQuadBytes * 64> quads{};
    int penX = 0;
    for (size_t at = 0; at < text.size();) {
        const Glyph glyph = GlyphAt(text, at);
        at += glyph.bytes;
        if (glyph.character == 0) {
            // Two font pixels square, on the middle of the digits' height.
            FillSquare(image, x + (penX + 1) * scale, y + 3 * scale, x + (penX + 3) * scale, y + 5 * scale,
                       rgb);
            penX += kMiddleDotAdvance;
            continue;
        }
        std::array<char, 2> one = {glyph.character, 0};
        const int count = stb_easy_font_print(static_cast<float>(penX), 0.0f, one.data(), nullptr,
                                              quads.data(), static_cast<int>(quads.size()));
        // Each quad is four vertices of 16 bytes (x, y, z as floats, then a colour); the first and the third
        // are opposite corners, on whole font pixels.
        for (size_t quad = 0; quad < static_cast<size_t>(count); ++quad) {
            float corners[2][2];
            std::memcpy(corners[0], quads.data() + quad * kQuadBytes, sizeof corners[0]);
            std::memcpy(corners[1], quads.data() + quad * kQuadBytes + kQuadBytes / 2, sizeof corners[1]);
            const int left = static_cast<int>(std::min(corners[0][0], corners[1][0]));
            const int right = static_cast<int>(std::max(corners[0][0], corners[1][0]));
            const int top = static_cast<int>(std::min(corners[0][1], corners[1][1]));
            const int bottom = static_cast<int>(std::max(corners[0][1], corners[1][1]));
            FillSquare(image, x + left * scale, y + top * scale, x + right * scale, y + bottom * scale, rgb);
        }
        penX += Advance(glyph.character);
    }
}

std::string BitmapText::Fit(std::string_view text, int width, int scale) {
    if (Width(text, scale) <= width) return std::string(text);
    const int room = width - Width("...", scale);
    int used = 0;
    size_t end = 0;
    while (end < text.size()) {
        const Glyph glyph = GlyphAt(text, end);
        const int advance = Advance(glyph.character) * scale;
        if (used + advance > room) break;
        used += advance;
        end += glyph.bytes;
    }
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace fxhost
