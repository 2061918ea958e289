// fxhost_core's parts that need no GL: pictures and files, sizes and paths, the demo clips and the parsing
// of parameter values.
#include "TestPaths.h"

#include "DemoClip.h"
#include "FrameRenderer.h"
#include "FrameSequencePath.h"
#include "FrameSize.h"
#include "ImageIO.h"
#include "ParameterTable.h"

#include <ffgl/FFGLTypes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fxhost {
namespace {

// Alpha runs down the rows and red along the columns. Green runs backwards, and blue steps by 7,
// which shares no factor with 256, so it also takes each 8-bit value once per row, but in another
// order.
Image EveryColourAndAlpha() {
    // 256 x 256: every 8-bit value of one channel against every alpha, the other channels varied too.
    Image image(256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            uint8_t* p = image.Pixel(c, a);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(255 - c);
            p[2] = static_cast<uint8_t>((c * 7) % 256);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return image;
}

// Premultiplied floats must keep enough precision for the division by alpha to land on the
// original byte, even at alpha 1, where the colour has been scaled down by 255.
TEST(PremultiplyTest, RoundTripIsExactWhereAlphaIsNotZero) {
    const Image image = EveryColourAndAlpha();
    const Image back = Unpremultiply(Premultiply(image));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* expected = image.Pixel(x, y);
            const uint8_t* actual = back.Pixel(x, y);
            // The bitwise or is zero only if all four bytes are, so this one check demands fully
            // blank pixels.
            if (expected[3] == 0) {
                // Colour under zero alpha carries no information once premultiplied.
                ASSERT_EQ(actual[0] | actual[1] | actual[2] | actual[3], 0) << "at " << x << ", " << y;
                continue;
            }
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(actual[c], expected[c]) << "at " << x << ", " << y << " channel " << c;
        }
    }
}

// Alpha 51 is exactly 51/255 = 0.2, so full red becomes 0.2 and green 128 becomes about 0.1004.
// Alpha itself must stay unscaled.
TEST(PremultiplyTest, MultipliesColourByAlpha) {
    Image image(1, 1);
    image.pixels = {255, 128, 0, 51};
    const PremultipliedImage premultiplied = Premultiply(image);
    EXPECT_FLOAT_EQ(premultiplied.pixels[0], 0.2f);
    EXPECT_FLOAT_EQ(premultiplied.pixels[1], 128.0f / 255.0f * 0.2f);
    EXPECT_FLOAT_EQ(premultiplied.pixels[2], 0.0f);
    EXPECT_FLOAT_EQ(premultiplied.pixels[3], 0.2f);
}

// In the first pixel, 0.8 / 0.5 = 1.6 is clamped to 255, -0.1 to 0, and 0.2 / 0.5 = 0.4 gives 102;
// alpha 0.5 is 127.5 and must round up to 128. The second pixel has an alpha above 1, which must
// come out as 255.
TEST(PremultiplyTest, UnpremultiplyClampsOutOfRangeValues) {
    PremultipliedImage image(2, 1);
    image.pixels = {0.8f, -0.1f, 0.2f, 0.5f, 2.0f, 2.0f, 2.0f, 2.0f};
    const Image straight = Unpremultiply(image);
    EXPECT_EQ(straight.pixels, (std::vector<uint8_t>{255, 0, 102, 128, 255, 255, 255, 255}));
}

// The picture includes colours under zero alpha, so equality also requires the file path to keep
// straight alpha: a detour through premultiplied values would blank that row.
TEST(ImageIOTest, PngRoundTripIsExact) {
    const Image image = EveryColourAndAlpha();
    std::filesystem::create_directories(test::kOutputDirectory);
    const std::string path = test::kOutputDirectory + "/io_round_trip.png";
    WritePng(image, path);
    EXPECT_EQ(ReadImage(path), image);
}

// Covers a file that exists but cannot be decoded and one that does not exist. Both must throw a
// runtime_error whose text contains the path, so a user can tell which input failed.
TEST(ImageIOTest, ReadingAFileThatIsNotAnImageNamesIt) {
    std::filesystem::create_directories(test::kOutputDirectory);
    const std::string path = test::kOutputDirectory + "/not_an_image.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "plain text";
    for (const std::string& bad : {path, test::kOutputDirectory + "/missing.png"}) {
        try {
            ReadImage(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
        }
    }
}

TEST(ImageTest, ResizeKeepsTransparentColourOutOfEdges) {
    // Opaque white next to transparent "red" that must not bleed in: it is invisible.
    Image image(2, 1);
    image.pixels = {255, 255, 255, 255, 255, 0, 0, 0};
    // Widening two pixels to eight forces blended pixels between them. White has equal channels,
    // so any red that leaks in shows up as red differing from green or blue.
    const Image resized = Resize(image, 8, 1);
    for (int x = 0; x < 8; ++x) {
        const uint8_t* p = resized.Pixel(x, 0);
        // A fully transparent result may hold any colour, as it cannot be seen.
        if (p[3] == 0) continue;
        EXPECT_EQ(p[0], p[1]) << "at " << x;
        EXPECT_EQ(p[1], p[2]) << "at " << x;
    }
}

// The width and height are read only for valid cases; the invalid ones carry zeros as filler.
struct SizeCase {
    const char* text;
    bool valid;
    int width, height;
};

class FrameSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizeTest, Parses) {
    const SizeCase& c = GetParam();
    if (!c.valid) {
        EXPECT_THROW(FrameSize::Parse(c.text), std::invalid_argument);
        return;
    }
    const FrameSize size = FrameSize::Parse(c.text);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
}

// The limits are tested from both sides: 16384 is accepted and 16385 refused, 1 is accepted and 0
// refused. An upper-case X counts as a separator, while a missing number, a minus sign or a third
// number must throw.
INSTANTIATE_TEST_SUITE_P(Cases, FrameSizeTest,
                         ::testing::Values(SizeCase{"640x360", true, 640, 360}, SizeCase{"1X1", true, 1, 1},
                                           SizeCase{"16384x16384", true, 16384, 16384},
                                           SizeCase{"16385x10", false, 0, 0}, SizeCase{"0x10", false, 0, 0},
                                           SizeCase{"10x", false, 0, 0}, SizeCase{"x10", false, 0, 0},
                                           SizeCase{"-5x10", false, 0, 0}, SizeCase{"10x10x10", false, 0, 0},
                                           SizeCase{"ten", false, 0, 0}, SizeCase{"", false, 0, 0}));

struct SequenceCase {
    const char* path;
    int frameCount;
    int index;
    const char* expected;
};

class FrameSequencePathTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(FrameSequencePathTest, NamesFrames) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(FrameSequencePath(c.path, c.frameCount).PathOf(c.index), c.expected);
}

// A single frame keeps a plain path as it is; several frames get an underscore and a four-digit
// index before the extension. A printf-style pattern is filled in even for one frame. The last
// case has a percent sign that starts no number pattern, so it must be treated as ordinary text,
// and the dot in "a.b/" must not be taken for the extension.
INSTANTIATE_TEST_SUITE_P(Cases, FrameSequencePathTest,
                         ::testing::Values(SequenceCase{"out.png", 1, 0, "out.png"},
                                           SequenceCase{"dir/out.png", 3, 0, "dir/out_0000.png"},
                                           SequenceCase{"dir/out.png", 3, 12, "dir/out_0012.png"},
                                           SequenceCase{"a.b/out.png", 2, 1, "a.b/out_0001.png"},
                                           SequenceCase{"frame_%04d.png", 5, 7, "frame_0007.png"},
                                           SequenceCase{"frame_%d.png", 5, 7, "frame_7.png"},
                                           SequenceCase{"f%03d.png", 1, 0, "f000.png"},
                                           SequenceCase{"100%.png", 2, 1, "100%_0001.png"}));

// 150 rounds up to 3 x 64 = 192, or to 256 as a power of two. Extents that already fit, 128 and 1,
// must not be pushed to the next step.
TEST(HardwareExtentTest, PadsAsHostsDo) {
    EXPECT_EQ(HardwareExtent(150, TextureSizing::kExact), 150);
    EXPECT_EQ(HardwareExtent(150, TextureSizing::kMultipleOf64), 192);
    EXPECT_EQ(HardwareExtent(128, TextureSizing::kMultipleOf64), 128);
    EXPECT_EQ(HardwareExtent(150, TextureSizing::kPowerOfTwo), 256);
    EXPECT_EQ(HardwareExtent(1, TextureSizing::kPowerOfTwo), 1);
}

class DemoClipTest : public ::testing::TestWithParam<std::string> {};

// Equal arguments must give equal pixels, so a clip may not carry state from one call to the next.
// The inequality changes index and time together, so it shows that the clip moves but not which of
// the two drives it. The odd size catches rounding to even dimensions.
TEST_P(DemoClipTest, IsAPureFunctionOfItsArguments) {
    const auto clip = DemoClip::Named(GetParam());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Frame(5, 1.7, 96, 54), clip->Frame(5, 1.7, 96, 54));
    EXPECT_NE(clip->Frame(5, 1.7, 96, 54), clip->Frame(6, 2.0, 96, 54));
    const Image frame = clip->Frame(0, 0.0, 33, 17);
    EXPECT_EQ(frame.width, 33);
    EXPECT_EQ(frame.height, 17);
}

// The cases come from the list of names itself, so a clip added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(Names, DemoClipTest, ::testing::ValuesIn(DemoClip::Names()));

TEST(DemoClipTest, UnknownNameGivesNothing) {
    EXPECT_EQ(DemoClip::Named("juggler"), nullptr);
}

TEST(DemoClipTest, SceneIsOpaque) {
    const Image frame = DemoClip(DemoClip::Kind::kScene).Frame(3, 0.5, 64, 36);
    // Pixels are four bytes with alpha last, hence the start at 3 and the step of 4.
    for (size_t i = 3; i < frame.pixels.size(); i += 4) ASSERT_EQ(frame.pixels[i], 255);
}

// The subject of the dancer clip: its alpha bounding box, and how many pixels are partly covered.
struct Matte {
    // The box starts inside out, so the first covered pixel sets all four sides. For a fully
    // transparent picture it stays that way, with left greater than right.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int opaque = 0, partial = 0, transparent = 0;
};

// The check inside is an EXPECT because gtest's ASSERT macros return without a value, which a
// function returning a Matte cannot do. Each picture measured here is therefore also checked for
// leftover colour under zero alpha.
Matte MatteOf(const Image& image) {
    Matte m;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            if (p[3] == 0) {
                ++m.transparent;
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << "colour under zero alpha at " << x << ", " << y;
                continue;
            }
            (p[3] == 255 ? m.opaque : m.partial) += 1;
            // Partly covered pixels widen the box too, so it encloses the feathered edge and not
            // just the solid body.
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
        }
    }
    return m;
}

TEST(DemoClipTest, DancerIsASoftEdgedSubjectOverTransparency) {
    const Image frame = DemoClip(DemoClip::Kind::kDancer).Frame(0, 0.0, 320, 180);
    const Matte matte = MatteOf(frame);
    // At 320 x 180 the picture has 57600 pixels, so this asks for more than 2880 opaque ones and
    // the next line for more than 28800 transparent ones.
    EXPECT_GT(matte.opaque, 320 * 180 / 20) << "a subject a host can see";
    EXPECT_GT(matte.transparent, 320 * 180 / 2) << "mostly background";
    // A feathered edge: partly covered pixels along the outline, not just a few anti-aliased ones.
    EXPECT_GT(matte.partial, matte.opaque / 20);
    EXPECT_LT(matte.bottom, 180 - 1) << "the feet stand above the bottom edge";
}

// The frame index stays 0 throughout and only the seconds change, so the motion has to follow
// time. A clip driven by the index would stand still and fail.
TEST(DemoClipTest, DancerMovesAcrossThenStopsAndRaisesAnArm) {
    const DemoClip dancer(DemoClip::Kind::kDancer);
    const auto centre = [&](double seconds) {
        const Matte m = MatteOf(dancer.Frame(0, seconds, 320, 180));
        // The midpoint of the box stands for the position; it shifts a little with the pose as
        // well as with the walk.
        return (m.left + m.right) / 2.0;
    };
    const double start = centre(0.0), early = centre(1.0), late = centre(2.0), stopped = centre(2.6);
    // Compares the distance covered in the first second with that in the second one, which must be
    // longer.
    EXPECT_LT(early - start, late - early) << "it accelerates";
    EXPECT_GT(stopped - start, 320 * 0.3) << "it crosses a good part of the frame";
    EXPECT_NEAR(centre(2.7), stopped, 1.0) << "and stays where it stopped";
    const Matte before = MatteOf(dancer.Frame(0, 4.1, 320, 180));
    const Matte raised = MatteOf(dancer.Frame(0, 5.2, 320, 180));
    // Rows count downwards, so higher means a smaller top; the arm must gain more than 5.4 rows.
    EXPECT_LT(raised.top, before.top - 180 * 0.03) << "a raised arm reaches above the head";
    const Matte sideOn = MatteOf(dancer.Frame(0, 3.1, 320, 180));
    EXPECT_LT(sideOn.right - sideOn.left, before.right - before.left) << "turning narrows the outline";
}

ParameterInfo Standard(float min, float max) {
    ParameterInfo p;
    p.name = "Amount";
    p.type = ffgl::kParamStandard;
    p.min = min;
    p.max = max;
    return p;
}

// The labels deliberately differ from their values: "50%" has the value 1 and "100%" the value 2.
// A test can therefore tell whether a text was matched as a label or as a number.
ParameterInfo Options() {
    ParameterInfo p;
    p.name = "Render_Scale";
    p.type = ffgl::kParamOption;
    p.options = {{"25%", 0.0f}, {"50%", 1.0f}, {"100%", 2.0f}, {"Motion", 3.0f}};
    return p;
}

ParameterInfo Boolean() {
    ParameterInfo p;
    p.name = "Enabled";
    p.type = ffgl::kParamBoolean;
    return p;
}

// Takes the 1 to 8 range from Standard and changes just the type, so the whole-number rule can be
// tested on a value such as 4.5 that lies within the range.
ParameterInfo Integer() {
    ParameterInfo p = Standard(1.0f, 8.0f);
    p.type = ffgl::kParamInteger;
    return p;
}

struct ValueCase {
    const char* name;
    ParameterInfo parameter;
    const char* text;
    bool valid;
    float expected;
    const char* messagePart;  // for invalid values
};

// gtest uses this operator to print the parameter of a failing case; the name says more than a
// dump of the struct.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.name;
}

class ParseValueTest : public ::testing::TestWithParam<ValueCase> {};

// A refused text must throw an invalid_argument whose message names the parameter and contains the
// expected reason. An exception of another type is not caught here and fails the test.
TEST_P(ParseValueTest, ParsesOrExplains) {
    const ValueCase& c = GetParam();
    if (c.valid) {
        EXPECT_FLOAT_EQ(ParameterTable::ParseValue(c.parameter, c.text), c.expected);
        return;
    }
    try {
        ParameterTable::ParseValue(c.parameter, c.text);
        ADD_FAILURE() << "no error for \"" << c.text << "\"";
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(c.parameter.name), std::string::npos) << message;
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    }
}

// Several cases guard against lenient parsing: "0.5x" begins with a number and "nan" is one to the
// C library's parsers, yet both must be refused. UnknownLabel expects the message to list an
// option with its label and value. The case names become test names, so they must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseValueTest,
    ::testing::Values(ValueCase{"Number", Standard(0, 1), "0.25", true, 0.25f, ""},
                      ValueCase{"RangeEnds", Standard(-2, 5), "-2", true, -2.0f, ""},
                      ValueCase{"Exponent", Standard(0, 100), "1e1", true, 10.0f, ""},
                      ValueCase{"AboveRange", Standard(0, 1), "1.5", false, 0, "outside the range 0 to 1"},
                      ValueCase{"BelowRange", Standard(0, 1), "-0.01", false, 0, "outside"},
                      ValueCase{"NotANumber", Standard(0, 1), "half", false, 0, "not a number"},
                      ValueCase{"TrailingText", Standard(0, 1), "0.5x", false, 0, "not a number"},
                      ValueCase{"Empty", Standard(0, 1), "", false, 0, "not a number"},
                      ValueCase{"NaN", Standard(0, 1), "nan", false, 0, "not a number"},
                      ValueCase{"Label", Options(), "50%", true, 1.0f, ""},
                      ValueCase{"LabelIgnoresCase", Options(), "motion", true, 3.0f, ""},
                      ValueCase{"OptionValue", Options(), "2", true, 2.0f, ""},
                      ValueCase{"UnknownLabel", Options(), "75%", false, 0, "\"50%\" (1)"},
                      ValueCase{"ValueOfNoOption", Options(), "7", false, 0, "not one of the options"},
                      ValueCase{"BooleanWord", Boolean(), "TRUE", true, 1.0f, ""},
                      ValueCase{"BooleanNumber", Boolean(), "0", true, 0.0f, ""},
                      ValueCase{"BooleanOther", Boolean(), "2", false, 0, "not a boolean"},
                      ValueCase{"Integer", Integer(), "4", true, 4.0f, ""},
                      ValueCase{"IntegerFraction", Integer(), "4.5", false, 0, "not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost
