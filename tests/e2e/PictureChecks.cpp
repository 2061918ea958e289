/*
 * Walks float RGBA pictures pixel by pixel and reduces them to something a test can assert on: a
 * message, a pair of differences, a peak alpha or the path of a written picture. Nothing here
 * fails a test by itself; the caller judges the result. Compare tells how far two pictures are
 * apart, and WriteDifference then shows where, passing its pictures through Unpremultiply before
 * WritePng.
 */
#include "PictureChecks.h"

#include "ImageIO.h"
#include "TestPaths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace fxhost::test {

std::string InvalidPremultiplied(const PremultipliedImage& image, float tolerance) {
    size_t badCount = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.Pixel(x, y);
            bool bad = false;
            // Written as "not inside the range" because NaN makes both comparisons false: this way
            // it counts as bad, while a test for "outside the range" would let it through.
            for (int c = 0; c < 4; ++c) bad = bad || !(p[c] >= -tolerance && p[c] <= 1.0f + tolerance);
            for (int c = 0; c < 3; ++c) bad = bad || p[c] > p[3] + tolerance;
            if (!bad) continue;
            if (badCount++ == 0) {
                std::ostringstream out;
                out << "pixel (" << x << ", " << y << ") from the top left is " << p[0] << " " << p[1] << " "
                    << p[2] << " " << p[3];
                first = out.str();
            }
        }
    }
    if (badCount == 0) return {};
    return std::to_string(badCount) + " pixels are not valid premultiplied colour; the first, " + first;
}

Difference Compare(const PremultipliedImage& a, const PremultipliedImage& b, int border) {
    Difference difference;
    // Without a common size there are no matching pixels to read, and infinity exceeds whatever
    // finite limit the caller sets.
    if (a.width != b.width || a.height != b.height) {
        difference.max = difference.mean = INFINITY;
        return difference;
    }
    double sum = 0.0;
    size_t count = 0;
    // A border of 4 on 150x84 compares the inner 142x76 pixels. A border that leaves no pixels
    // gives 0 for both values, as equal pictures do.
    for (int y = border; y < a.height - border; ++y) {
        for (int x = border; x < a.width - border; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float d = std::fabs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]);
                difference.max = std::max(difference.max, d);
                sum += d;
                ++count;
            }
        }
    }
    difference.mean = count ? sum / static_cast<double>(count) : 0.0;
    return difference;
}

std::string WriteDifference(const std::string& name, const PremultipliedImage& a,
                            const PremultipliedImage& b) {
    const std::filesystem::path folder = std::filesystem::path(kOutputDirectory) / "differences";
    std::filesystem::create_directories(folder);
    PremultipliedImage difference(a.width, a.height);
    if (a.width == b.width && a.height == b.height) {
        for (size_t i = 0; i < a.pixels.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                // One 8-bit step, 1/255, shows as 16/255, and a difference of 1/16 or more is full
                // brightness. Alpha differences are not drawn: alpha is set to 1 below so that the
                // picture is opaque.
                difference.pixels[i + c] =
                    std::min(1.0f, 16.0f * std::fabs(a.pixels[i + c] - b.pixels[i + c]));
            }
            difference.pixels[i + 3] = 1.0f;
        }
    }
    WritePng(Unpremultiply(a), (folder / (name + "_a.png")).string());
    WritePng(Unpremultiply(b), (folder / (name + "_b.png")).string());
    const std::string path = (folder / (name + "_difference.png")).string();
    WritePng(Unpremultiply(difference), path);
    return path;
}

float MaxAlpha(const PremultipliedImage& image) {
    float alpha = 0.0f;
    // Values are interleaved four to a pixel, so alpha is at 3, 7, 11 and so on.
    for (size_t i = 3; i < image.pixels.size(); i += 4) alpha = std::max(alpha, image.pixels[i]);
    return alpha;
}

}  // namespace fxhost::test
