/*
 * Drives an effect instance frame by frame on a synthetic clock and compares the pictures that
 * come out with expected ones. SteppedHost hands each frame its input and time before running it,
 * and reports failure as an assertion result instead of ending the test. Expected values can be
 * built with the premultiplying and 8-bit rounding helpers. PicturesMatch checks sizes, then the
 * largest and mean differences, and leaves an image behind only when those differences are too
 * large.
 */
#include "tests/gl/SceneAnalysisSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "ffgl/FFGLTypes.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/GlTestContext.h"

namespace fxtest {

void SceneAnalysisTest::SetUp() {
    (void)plugin::Registration();
    fxtest::SharedContext();
}

void SceneAnalysisTest::TearDown() {
    // GL keeps an error flag until it is read, so an error raised anywhere in the test body still
    // shows here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The rate must not be zero. At 60 frames per second the step is about 0.0167 s.
SteppedHost::SteppedHost(int width, int height, double framesPerSecond)
    : host(width, height), step(1.0 / framesPerSecond) {}

::testing::AssertionResult SteppedHost::Frame(const Picture& input, int hardwareWidth, int hardwareHeight) {
    if (!host.Ok()) return ::testing::AssertionFailure() << "no instance";
    host.SetInput(input, hardwareWidth, hardwareHeight);
    host.SetTime(time);
    // Advances before the result is known, so a failed frame uses up its step too. At 60 frames
    // per second the first two frames run at 10.0 and about 10.0167.
    time += step;
    const uint32_t result = host.ProcessFrame();
    if (result != ffgl::kSuccess) return ::testing::AssertionFailure() << "frame failed: " << result;
    return ::testing::AssertionSuccess();
}

Rgba Premultiplied(float r, float g, float b, float a) {
    return {r * a, g * a, b * a, a};
}

float Quantised8(float v) {
    // Clamps first, so 1.7 gives 1. For 0.5 the product 127.5 rounds up to 128, giving about
    // 0.502.
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

Picture Quantised8(const Picture& picture) {
    Picture out = picture;
    for (float& v : out.pixels) v = Quantised8(v);
    return out;
}

// Pixels hold four floats, so firstChannel + channelCount must not exceed 4; (3, 1) looks at alpha
// alone. An empty picture gives 0, and a NaN is passed over by std::max.
float MaxAbs(const Picture& picture, int firstChannel, int channelCount) {
    float best = 0.0f;
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
        for (int c = firstChannel; c < firstChannel + channelCount; ++c)
            best = std::max(best, std::fabs(picture.pixels[i + c]));
    return best;
}

float MaxDifference(const Picture& a, const Picture& b) {
    float best = 0.0f;
    // Pictures of different sizes are compared only over the length of the shorter one.
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        best = std::max(best, std::fabs(a.pixels[i] - b.pixels[i]));
    return best;
}

namespace {

void WriteDifferenceImage(const Picture& got, const Picture& expected, const std::string& name) {
    std::ofstream file(std::string(FX_TEST_OUTPUT_DIR) + "/SceneAnalysis_" + name + "_diff.ppm",
                       std::ios::binary);
    file << "P6\n" << got.width << " " << got.height << "\n255\n";
    for (int y = got.height - 1; y >= 0; --y) {  // PPM rows run top to bottom
        for (int x = 0; x < got.width; ++x) {
            const Rgba a = got.At(x, y);
            const Rgba b = expected.At(x, y);
            for (int c = 0; c < 3; ++c) {
                // A difference of 1/255 becomes byte 16, and everything from 1/16 up is full
                // brightness.
                const float amplified = std::min(1.0f, 16.0f * std::fabs(a[c] - b[c]));
                file.put(static_cast<char>(std::lround(amplified * 255.0f)));
            }
        }
    }
}

}  // namespace

::testing::AssertionResult PicturesMatch(const Picture& got, const Picture& expected, double maxTolerance,
                                         double meanTolerance, const std::string& name) {
    if (got.width != expected.width || got.height != expected.height)
        return ::testing::AssertionFailure() << name << ": size " << got.width << "x" << got.height
                                             << ", expected " << expected.width << "x" << expected.height;
    double maxDifference = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const double d = std::fabs(static_cast<double>(got.pixels[i]) - expected.pixels[i]);
        // std::max would pass over a NaN, so a difference that is not finite counts as 1e9 and
        // fails the match.
        maxDifference = std::max(maxDifference, std::isfinite(d) ? d : 1e9);
        sum += d;
    }
    // Dividing by at least 1 gives two empty pictures a mean of 0, so they match.
    const double mean = sum / static_cast<double>(std::max<size_t>(1, got.pixels.size()));
    if (maxDifference <= maxTolerance && mean <= meanTolerance) return ::testing::AssertionSuccess();
    WriteDifferenceImage(got, expected, name);
    return ::testing::AssertionFailure()
           << name << ": max difference " << maxDifference << " (allowed " << maxTolerance << "), mean "
           << mean << " (allowed " << meanTolerance << ")";
}

}  // namespace fxtest
