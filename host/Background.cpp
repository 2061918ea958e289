/*
 * Reads and writes background names, gives the background's colour at a pixel, and composites
 * pictures over it into opaque 8-bit images. Both Flatten functions ask At for the colour under
 * each pixel and differ in the blend: the float version takes colour already multiplied by alpha,
 * the 8-bit version multiplies it here. Neither changes its input.
 */
#include "Background.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace fxhost {
namespace {

constexpr int kCheckerSquare = 16;
constexpr uint8_t kCheckerLight = 204;
constexpr uint8_t kCheckerDark = 153;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // tolower is undefined for negative values other than EOF, which a signed char can hold, hence
    // the unsigned cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint8_t ToByte(float value) {
    // Clamping first keeps the rounded result within 0 to 255, so the narrowing cast cannot wrap.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Background Background::Colour(uint8_t r, uint8_t g, uint8_t b) {
    Background background;
    // The default kind is the checker, for which At ignores rgb, so the kind has to be set along
    // with the colour.
    background.kind = Kind::kColour;
    background.rgb[0] = r;
    background.rgb[1] = g;
    background.rgb[2] = b;
    return background;
}

Background Background::Parse(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "checker") return {};
    if (lower == "black") return Colour(0, 0, 0);
    if (lower == "white") return Colour(255, 255, 255);
    if (lower == "grey" || lower == "gray") return Colour(128, 128, 128);
    if (lower.size() == 7 && lower[0] == '#') {
        uint8_t rgb[3];
        bool valid = true;
        // The loop stops at the first bad digit, and rgb is read only if all three channels were
        // filled. "#ff8000" gives 255, 128, 0.
        for (int i = 0; i < 3 && valid; ++i) {
            const int high = HexDigit(lower[1 + 2 * i]);
            const int low = HexDigit(lower[2 + 2 * i]);
            valid = high >= 0 && low >= 0;
            if (valid) rgb[i] = static_cast<uint8_t>(high * 16 + low);
        }
        if (valid) return Colour(rgb[0], rgb[1], rgb[2]);
    }
    throw std::invalid_argument("unknown background \"" + std::string(text) +
                                "\" (checker, black, white, grey or #RRGGBB)");
}

// Parse reads the result back to the same background, though not always to the same word: "grey"
// comes out as "#808080".
std::string Background::ToString() const {
    if (kind == Kind::kChecker) return "checker";
    if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) return "black";
    if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) return "white";
    static const char* const kDigits = "0123456789abcdef";
    std::string text = "#";
    for (uint8_t channel : rgb) {
        text += kDigits[channel >> 4];
        text += kDigits[channel & 15];
    }
    return text;
}

void Background::At(int x, int y, uint8_t out[3]) const {
    if (kind == Kind::kColour) {
        std::copy(rgb, rgb + 3, out);
        return;
    }
    // Squares alternate with the sum of their column and row: pixel (20, 5) is in square (1, 0),
    // an odd sum, so dark. Coordinates should be 0 or more, since division rounds toward zero and
    // would merge the squares on either side of 0.
    const bool light = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
    std::fill(out, out + 3, light ? kCheckerLight : kCheckerDark);
}

Image Flatten(const PremultipliedImage& picture, const Background& background) {
    Image flat(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const float* in = picture.Pixel(x, y);
            uint8_t under[3];
            background.At(x, y, under);
            const float alpha = std::clamp(in[3], 0.0f, 1.0f);
            uint8_t* out = flat.Pixel(x, y);
            // The colour is added as it is because alpha is already in it; multiplying again would
            // darken soft edges. Colour 0.25 at alpha 0.5 over white gives 0.25 + 0.5 = 0.75,
            // stored as 191.
            for (int c = 0; c < 3; ++c) out[c] = ToByte(in[c] + (under[c] / 255.0f) * (1.0f - alpha));
            out[3] = 255;
        }
    }
    return flat;
}

Image Flatten(const Image& picture, const Background& background) {
    Image flat(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* in = picture.Pixel(x, y);
            uint8_t under[3];
            background.At(x, y, under);
            uint8_t* out = flat.Pixel(x, y);
            // Straight alpha: colour * a + background * (1 - a), in whole numbers rounded to nearest.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((in[c] * in[3] + under[c] * (255 - in[3]) + 127) / 255);
            out[3] = 255;
        }
    }
    return flat;
}

}  // namespace fxhost
