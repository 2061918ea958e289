// Pictures as the host keeps them: 8-bit RGBA with straight alpha, rows from the top, as image files store
// them; and the premultiplied float form an FFGL 2.1 plug-in receives and returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxhost {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA, straight alpha, top row first

    Image() = default;
    Image(int width, int height);  // transparent black

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }
};

struct PremultipliedImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;  // RGBA in 0..1, colour multiplied by alpha, top row first

    PremultipliedImage() = default;
    PremultipliedImage(int width, int height);

    float* Pixel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const float* Pixel(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// In float, so that Unpremultiply(Premultiply(image)) returns every pixel with alpha > 0 exactly.
PremultipliedImage Premultiply(const Image& image);
// Clamps to 0..1 and rounds to 8 bits; a pixel with alpha 0 becomes transparent black.
Image Unpremultiply(const PremultipliedImage& image);
// Resampled in premultiplied form, so transparent colour does not bleed into the edges.
Image Resize(const Image& image, int width, int height);

}  // namespace fxhost
