/*
 * Converts pictures between 8-bit straight alpha and premultiplied float, and resizes them by way
 * of the float form. Both forms share one layout, four values per pixel without row padding, so
 * the loops run over a flat pixel index.
 */
#include "Image.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fxhost {

Image::Image(int width, int height)
    : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4, 0) {}

bool Image::operator==(const Image& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
}

PremultipliedImage::PremultipliedImage(int width, int height)
    : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4, 0.0f) {}

PremultipliedImage Premultiply(const Image& image) {
    PremultipliedImage result(image.width, image.height);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = &image.pixels[i * 4];
        float* out = &result.pixels[i * 4];
        const float alpha = in[3] / 255.0f;
        // A colour byte of 128 under alpha 128 becomes about 0.502 * 0.502 = 0.252; Unpremultiply
        // divides by 0.502 and rounds back to 128.
        for (int c = 0; c < 3; ++c) out[c] = in[c] / 255.0f * alpha;
        out[3] = alpha;
    }
    return result;
}

Image Unpremultiply(const PremultipliedImage& image) {
    Image result(image.width, image.height);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    const auto toByte = [](float value) {
        return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    // Skipped pixels keep the zeros the constructor wrote, which makes them transparent black. An
    // alpha of 0.001 scales to 0.255, rounds to 0 and is skipped.
    for (size_t i = 0; i < count; ++i) {
        const float* in = &image.pixels[i * 4];
        uint8_t* out = &result.pixels[i * 4];
        const uint8_t alpha = toByte(in[3]);
        // Judged on the 8-bit alpha: a colour divided by an alpha that rounds to 0 would be noise.
        if (alpha == 0 || !(in[3] > 0.0f)) continue;
        for (int c = 0; c < 3; ++c) out[c] = toByte(in[c] / in[3]);
        out[3] = alpha;
    }
    return result;
}

Image Resize(const Image& image, int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("Resize to an empty size");
    // An unchanged size returns a plain copy, which also keeps the colour under alpha 0 that the
    // round trip below would clear.
    if (width == image.width && height == image.height) return image;
    const PremultipliedImage source = Premultiply(image);
    PremultipliedImage target(width, height);
    // A stride of 0 tells stb the rows are tightly packed. The filter can overshoot 0..1, which
    // Unpremultiply clamps.
    if (!stbir_resize_float(source.pixels.data(), source.width, source.height, 0, target.pixels.data(), width,
                            height, 0, 4)) {
        throw std::runtime_error("resampling the image failed");
    }
    return Unpremultiply(target);
}

}  // namespace fxhost
