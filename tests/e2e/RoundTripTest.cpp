// A picture through the host and our pass-through effect comes back as it went in: the host's upload,
// premultiplication, orientation and read-back together lose nothing.
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "PictureChecks.h"
#include "TestPaths.h"

#include "ImageIO.h"
#include "StillImageSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace fxhost::test {
namespace {

// Every alpha from 0 to 255 and colours that differ in every row and column, so that a flip, a shift or a
// channel swap cannot go unnoticed. Colour is black where alpha is 0: that is what comes back there.
Image TestPicture(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.Pixel(x, y);
            const int alpha = (x + y * width) % 256;
            p[0] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
            p[1] = static_cast<uint8_t>((x * 5 + y * 53 + 100) % 256);
            p[2] = static_cast<uint8_t>((255 - x * 3 - y * 7 + 512) % 256);
            p[3] = static_cast<uint8_t>(alpha);
            if (alpha == 0) p[0] = p[1] = p[2] = 0;
        }
    }
    return image;
}

struct RoundTripCase {
    const char* name;
    FrameRendererOptions options;
    bool exact;  // otherwise opaque pixels exact and the rest within 8-bit premultiplied rounding
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) {
    return out << c.name;
}

const RoundTripCase kCases[] = {
    {"Float", {TextureSizing::kExact, TextureFormat::kRgba32F, TextureFormat::kRgba32F}, true},
    {"FloatPadded64", {TextureSizing::kMultipleOf64, TextureFormat::kRgba32F, TextureFormat::kRgba32F}, true},
    {"FloatPowerOfTwo", {TextureSizing::kPowerOfTwo, TextureFormat::kRgba32F, TextureFormat::kRgba32F}, true},
    // Half floats keep 11 significant bits: enough for every 8-bit value over every alpha.
    {"HalfFloat", {TextureSizing::kExact, TextureFormat::kRgba16F, TextureFormat::kRgba16F}, true},
    {"EightBit", {TextureSizing::kExact, TextureFormat::kRgba8, TextureFormat::kRgba8}, false},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, PassThroughReturnsThePicture) {
    constexpr int kWidth = 67, kHeight = 45;  // odd sizes: no row padding or power of two hides a mistake
    PluginLibrary library;
    ASSERT_NO_THROW(library = PluginLibrary::Open(kPassThroughPath));
    HostedInstance instance(library, GetParam().options);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    const Image picture = TestPicture(kWidth, kHeight);
    const Image result = Unpremultiply(instance.Render(StillImageSource(picture), 0));
    EXPECT_TRUE(instance.Destroy());
    ASSERT_EQ(result.width, kWidth);
    ASSERT_EQ(result.height, kHeight);

    int failures = 0;
    for (int y = 0; y < kHeight && failures < 5; ++y) {
        for (int x = 0; x < kWidth && failures < 5; ++x) {
            const uint8_t* expected = picture.Pixel(x, y);
            const uint8_t* actual = result.Pixel(x, y);
            // An 8-bit premultiplied value is off by up to half a step, which division by alpha magnifies.
            const int alpha = expected[3];
            const int tolerance = GetParam().exact || alpha == 255 ? 0 : 128 / std::max(alpha, 1) + 1;
            for (int c = 0; c < 4; ++c) {
                if (std::abs(expected[c] - actual[c]) > (c == 3 ? 0 : tolerance)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": expected "
                                  << int(expected[c]) << ", got " << int(actual[c]) << " (tolerance "
                                  << tolerance << ")";
                    ++failures;
                    break;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost::test
