// The host's own picture work, no GL: backgrounds and flattening, the bitmap text, the contact sheet's
// layout and limits, and the frame difference with its heat map.
#include "Background.h"
#include "BitmapText.h"
#include "ContactSheet.h"
#include "FrameDifference.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxhost {
namespace {

struct BackgroundCase {
    const char* text;
    std::optional<Background> expected;  // none: refused
};

std::ostream& operator<<(std::ostream& out, const BackgroundCase& c) {
    return out << '"' << c.text << '"';
}

class BackgroundParseTest : public ::testing::TestWithParam<BackgroundCase> {};

// A case with no `expected` is a refusal: Parse must throw std::invalid_argument, quoting the text
// as given and listing the accepted forms. The others compare the parsed value, then send it
// through ToString and Parse again.
TEST_P(BackgroundParseTest, ParsesOrNamesTheChoices) {
    const BackgroundCase& c = GetParam();
    if (!c.expected) {
        try {
            Background::Parse(c.text);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(std::string("\"") + c.text + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("checker, black, white, grey or #RRGGBB"), std::string::npos) << message;
        }
        return;
    }
    const Background parsed = Background::Parse(c.text);
    EXPECT_EQ(parsed.kind, c.expected->kind);
    // The table's rgb matters only for a plain colour, since the checker cases fix the kind alone.
    // The round trip below compares rgb for both kinds.
    if (parsed.kind == Background::Kind::kColour) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(int(parsed.rgb[i]), int(c.expected->rgb[i])) << "channel " << i;
    }
    // What it prints parses back to the same background.
    const Background again = Background::Parse(parsed.ToString());
    EXPECT_EQ(again.kind, parsed.kind);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.rgb[i], parsed.rgb[i]);
}

// Names and hex digits are taken in either case. #0A0b0C splits into the bytes 0A, 0B and 0C, that
// is 10, 11 and 12. A trailing space is refused, so text has to match as it stands, without
// trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundParseTest,
    ::testing::Values(BackgroundCase{"checker", Background{}}, BackgroundCase{"Checker", Background{}},
                      BackgroundCase{"black", Background::Colour(0, 0, 0)},
                      BackgroundCase{"WHITE", Background::Colour(255, 255, 255)},
                      BackgroundCase{"grey", Background::Colour(128, 128, 128)},
                      BackgroundCase{"gray", Background::Colour(128, 128, 128)},
                      BackgroundCase{"#ff8000", Background::Colour(255, 128, 0)},
                      BackgroundCase{"#0A0b0C", Background::Colour(10, 11, 12)},
                      BackgroundCase{"", std::nullopt}, BackgroundCase{"purple", std::nullopt},
                      BackgroundCase{"#12345", std::nullopt}, BackgroundCase{"#1234567", std::nullopt},
                      BackgroundCase{"#GG0000", std::nullopt}, BackgroundCase{"ff8000", std::nullopt},
                      BackgroundCase{"checker ", std::nullopt}));

// A premultiplied pixel over a background: colour + background x (1 - alpha), rounded.
TEST(FlattenTest, PremultipliedOverColourAndChecker) {
    // 33 x 17 is the smallest picture that holds (32, 16), the first pixel of the third checker
    // square across and the second down.
    PremultipliedImage picture(33, 17);  // transparent everywhere but (0, 0) and (1, 0)
    const float halfRed[4] = {0.5f, 0.0f, 0.0f, 0.5f};
    const float opaqueBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::copy(halfRed, halfRed + 4, picture.Pixel(0, 0));
    std::copy(opaqueBlue, opaqueBlue + 4, picture.Pixel(1, 0));

    struct Case {
        Background background;
        int x, y;
        int expected[3];
    };
    // The checker goes by the parity of x / 16 + y / 16: (16, 0) gives 1, the dark 153; (16, 16)
    // gives 2, the light 204; (32, 16) gives 3, dark again. At (5, 5) the picture is transparent,
    // so the background comes through unchanged.
    const Case cases[] = {
        {Background::Colour(255, 255, 255), 0, 0, {255, 128, 128}},  // 0.5 + 0.5, and 127.5 rounds up
        {Background::Colour(0, 0, 0), 0, 0, {128, 0, 0}},
        {Background::Colour(0, 0, 0), 1, 0, {0, 0, 255}},
        {Background::Colour(10, 20, 30), 5, 5, {10, 20, 30}},
        {Background{}, 1, 0, {0, 0, 255}},      // opaque hides the checker
        {Background{}, 2, 2, {204, 204, 204}},  // 16-pixel squares, light at the origin
        {Background{}, 16, 0, {153, 153, 153}},
        {Background{}, 16, 16, {204, 204, 204}},
        {Background{}, 32, 16, {153, 153, 153}},
    };
    for (const Case& c : cases) {
        const Image flat = Flatten(picture, c.background);
        // Asserted rather than expected, so that a wrong size ends the test before Pixel is read
        // at c.x, c.y.
        ASSERT_EQ(flat.width, picture.width);
        ASSERT_EQ(flat.height, picture.height);
        const uint8_t* pixel = flat.Pixel(c.x, c.y);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(int(pixel[i]), c.expected[i])
                << c.background.ToString() << " at " << c.x << ", " << c.y << " channel " << i;
        EXPECT_EQ(int(pixel[3]), 255);
    }
}

// Here the colour is not yet multiplied by alpha, so Flatten has to weight both sides. In the
// first pixel red is 255 x 128 / 255 = 128, green 255 x 127 / 255 = 127 and blue 100 x 128 / 255 =
// 50.2, rounded to 50. The second has alpha 0, so its 9s vanish.
TEST(FlattenTest, StraightAlphaOverColour) {
    Image picture(2, 1);
    picture.pixels = {255, 0, 100, 128, 9, 9, 9, 0};
    const Image flat = Flatten(picture, Background::Colour(0, 255, 0));
    // The extra parentheses keep the commas inside each argument from splitting it for the macro.
    EXPECT_EQ((std::vector<int>(flat.pixels.begin(), flat.pixels.end())),
              (std::vector<int>{128, 127, 50, 255, 0, 255, 0, 255}));
}

// Pixels of `rgb` in the picture, and their bounding box.
struct Ink {
    int count = 0;
    // The box starts inside out, so the first match sets all four sides; right and bottom are
    // inclusive. With no match these values would pass the bounds checks in the text test, which
    // is why it checks the count too.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Ink InkOf(const Image& image, const uint8_t rgb[3]) {
    Ink ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2] || p[3] != 255) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// Checks that the ink stays in the box that Width and kLineHeight promise for text drawn at (3,
// 2). The letters with tails try the bottom of the line. The least ink grows with the square of
// the scale, as text grows in both directions.
TEST(BitmapTextTest, DrawsWithinItsWidthAndLine) {
    const uint8_t white[3] = {255, 255, 255};
    for (const int scale : {1, 2}) {
        for (const std::string text : {"frame 12 \xC2\xB7 0.40 s", "Material: Leaf Paper", "gjpqy|"}) {
            Image image(200 * scale, 20 * scale);
            BitmapText::Draw(image, 3, 2, text, white, scale);
            const Ink ink = InkOf(image, white);
            EXPECT_GT(ink.count, 10 * scale * scale) << text;
            EXPECT_GE(ink.left, 3) << text;
            EXPECT_GE(ink.top, 2) << text;
            EXPECT_LT(ink.right, 3 + BitmapText::Width(text, scale)) << text;
            EXPECT_LT(ink.bottom, 2 + BitmapText::kLineHeight * scale) << text;
        }
    }
    EXPECT_EQ(BitmapText::Width("ab", 1), BitmapText::Width("a", 1) + BitmapText::Width("b", 1));
    EXPECT_EQ(BitmapText::Width("ab", 2), 2 * BitmapText::Width("ab", 1));
    // Any character outside the font is one '?', whatever its UTF-8 length.
    EXPECT_EQ(BitmapText::Width("\xE2\x82\xAC", 1), BitmapText::Width("?", 1));
}

TEST(BitmapTextTest, ClipsAtTheEdgesAndFitsWithDots) {
    const uint8_t white[3] = {255, 255, 255};
    Image image(10, 4);
    BitmapText::Draw(image, -3, -3, "WWWWWWWW", white, 2);  // partly outside on every side
    EXPECT_GT(InkOf(image, white).count, 0);

    EXPECT_EQ(BitmapText::Fit("short", 100), "short");
    // The dots count towards the 60 pixels. The result needs at least three characters, or size()
    // - 3 wraps round and substr throws.
    const std::string fitted = BitmapText::Fit("Material: Leaf Paper", 60);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_EQ(fitted.rfind("Mat", 0), 0u) << fitted;
    EXPECT_LE(BitmapText::Width(fitted), 60);
    // The limit is exactly the width of the expected text. The middle dot takes two bytes, C2 B7,
    // and a cut between them would leave half a character before the dots.
    EXPECT_EQ(BitmapText::Fit("frame \xC2\xB7 1", BitmapText::Width("frame ...")), "frame ...")
        << "never cuts inside a UTF-8 character";
}

struct SheetCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    FrameSize cell;
    int cells, columns, labelLines;
    int expectedColumns, expectedRows, expectedWidth, expectedHeight;
};

std::ostream& operator<<(std::ostream& out, const SheetCase& c) {
    return out << c.name;
}

class ContactSheetLayoutTest : public ::testing::TestWithParam<SheetCase> {};

// The documented layout: M + columns x (w + M) wide; M + L + M + rows x (h + 3 + lines x L + M) high, with
// M = 8 and L = 11 (22 once cells are 320 wide).
TEST_P(ContactSheetLayoutTest, HasTheDocumentedSize) {
    const SheetCase& c = GetParam();
    ContactSheet sheet(c.cell, c.cells, c.columns, c.labelLines);
    EXPECT_EQ(sheet.Columns(), c.expectedColumns);
    EXPECT_EQ(sheet.Rows(), c.expectedRows);
    EXPECT_EQ(sheet.Width(), c.expectedWidth);
    EXPECT_EQ(sheet.Height(), c.expectedHeight);
    EXPECT_EQ(sheet.Picture().width, c.expectedWidth);
    EXPECT_EQ(sheet.Picture().height, c.expectedHeight);
}

// Twelve cells in four columns are 8 + 4 x (96 + 8) = 424 wide. Nine columns for two cells shrink
// to two, so empty columns do not widen the sheet. Without label lines the gap of 3 goes as well,
// leaving 10 + 8 = 18 a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactSheetLayoutTest,
    ::testing::Values(
        SheetCase{"TwelveInFour", {96, 54}, 12, 4, 1, 4, 3, 424, 27 + 3 * (54 + 3 + 11 + 8)},
        SheetCase{"ThreeInTwo", {64, 36}, 3, 2, 1, 2, 2, 8 + 2 * 72, 27 + 2 * (36 + 14 + 8)},
        SheetCase{"MoreColumnsThanCells", {10, 10}, 2, 9, 2, 2, 1, 8 + 2 * 18, 27 + (10 + 25 + 8)},
        SheetCase{"NoLabels", {10, 10}, 1, 1, 0, 1, 1, 26, 27 + 18},
        SheetCase{
            "LargeCellsLargeText", {320, 180}, 3, 3, 1, 3, 1, 8 + 3 * 328, 8 + 22 + 8 + (180 + 3 + 22 + 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactSheetTest, RefusesSheetsBeyondTheLimits) {
    struct Case {
        FrameSize cell;
        long long cells;
        int columns;
        const char* expected;
    };
    // 1 << 40 has to arrive whole: cut to 32 bits it would be 0 and be refused as no cells. Two
    // cells 9000 wide need 8 + 2 x 9008 = 18024. Nine of 4000 x 4000 make 12032 x 12137, within
    // the limit for a side but about 146 megapixels, so the area needs its own check.
    const Case cases[] = {
        {{16, 16}, 0, 1, "no cells"},
        {{16, 16}, 257, 16, "257 cells, more than 256"},
        {{16, 16}, 1LL << 40, 16, "more than 256"},
        {{9000, 10}, 2, 2, "more than 16384 a side"},
        {{10, 9000}, 2, 1, "more than 16384 a side"},
        {{4000, 4000}, 9, 3, "64 megapixels"},
        {{16, 16}, 4, 0, "--columns"},
    };
    for (const Case& c : cases) {
        try {
            ContactSheet sheet(c.cell, c.cells, c.columns, 1);
            ADD_FAILURE() << c.expected << ": accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
}

TEST(ContactSheetTest, PlacesPicturesAndLabelsInTheirCells) {
    ContactSheet sheet({20, 10}, 5, 3, 1);
    for (int i = 0; i < 5; ++i) {
        Image picture(20, 10);
        for (size_t p = 0; p < picture.pixels.size(); p += 4) {
            // Red is 1, 41, 81, 121 and 161: a different mark for each cell that still fits a
            // byte.
            picture.pixels[p] = static_cast<uint8_t>(40 * i + 1);
            picture.pixels[p + 3] = 255;
        }
        sheet.Place(i, picture, {"x"});
    }
    const Image& canvas = sheet.Picture();
    for (int i = 0; i < 5; ++i) {
        // Cell 4 is in column 1, row 1: x = 8 + 28 = 36 and y = 27 + 32 = 59. Its first and last
        // pixels must carry the mark, and the one just right of it must not.
        const int x = 8 + (i % 3) * 28, y = 27 + (i / 3) * (10 + 14 + 8);
        EXPECT_EQ(sheet.CellX(i), x);
        EXPECT_EQ(sheet.CellY(i), y);
        EXPECT_EQ(int(canvas.Pixel(x, y)[0]), 40 * i + 1) << "cell " << i;
        EXPECT_EQ(int(canvas.Pixel(x + 19, y + 9)[0]), 40 * i + 1) << "cell " << i;
        EXPECT_NE(int(canvas.Pixel(x + 20, y + 9)[0]), 40 * i + 1) << "cell " << i << " spills over";
    }
    EXPECT_THROW(sheet.Place(5, Image(20, 10), {}), std::out_of_range);
    EXPECT_THROW(sheet.Place(0, Image(21, 10), {}), std::invalid_argument);
}

PremultipliedImage Filled(int width, int height, float value) {
    PremultipliedImage image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return image;
}

TEST(FrameDifferenceTest, MeasuresIn8BitLevels) {
    const PremultipliedImage a = Filled(4, 2, 0.5f);
    EXPECT_EQ(FrameDifference::Measure(a, a).max, 0);
    EXPECT_EQ(FrameDifference::Measure(a, a).mean, 0.0);

    PremultipliedImage b = a;
    b.Pixel(3, 1)[2] = 0.5f + 10.0f / 255.0f;
    b.Pixel(0, 0)[3] = 0.5f + 0.4f / 255.0f;  // under half a level: rounds to the same level
    const FrameDifference difference = FrameDifference::Measure(a, b);
    EXPECT_EQ(difference.max, 10);
    // One of 4 x 2 x 4 = 32 channel values differs, by 10 levels, so the mean runs over channels,
    // alpha included, and not over pixels.
    EXPECT_DOUBLE_EQ(difference.mean, 10.0 / 32.0);
    // Out-of-range values count as what a host reads: clamped.
    EXPECT_EQ(FrameDifference::Measure(Filled(1, 1, 1.0f), Filled(1, 1, 3.0f)).max, 0);
    EXPECT_EQ(FrameDifference::Measure(Filled(1, 1, 0.0f), Filled(1, 1, 1.0f)).max, 255);
    // 2 x 4 holds as many values as 4 x 2, so the sizes themselves must be compared, not the
    // buffer lengths.
    EXPECT_THROW(FrameDifference::Measure(a, Filled(2, 4, 0.5f)), std::invalid_argument);
}

TEST(FrameDifferenceTest, HeatMapIsBlackWhereEqualAndWhiteAtTheLargest) {
    const PremultipliedImage a = Filled(3, 1, 0.2f);
    PremultipliedImage b = a;
    b.Pixel(1, 0)[0] += 1.0f / 255.0f;   // one level
    b.Pixel(2, 0)[3] += 40.0f / 255.0f;  // the largest, in alpha
    // The last argument is the difference that maps to white. Pixel 2 reaches it in alpha alone,
    // so a change of alpha shows even where the colours are equal.
    const Image map = DifferenceHeatMap(a, b, 40);
    EXPECT_EQ((std::vector<int>(map.pixels.begin(), map.pixels.begin() + 4)),
              (std::vector<int>{0, 0, 0, 255}));
    const uint8_t* oneLevel = map.Pixel(1, 0);
    // On a straight scale one level of 40 would give 255 / 40, about 6, hardly visible on black;
    // the ramp has to start well above that.
    EXPECT_GT(oneLevel[0], 80) << "a single level stands out from black";
    EXPECT_EQ(int(oneLevel[1]) + int(oneLevel[2]), 0) << "and is the ramp's dark red";
    EXPECT_EQ((std::vector<int>(map.pixels.begin() + 8, map.pixels.end())),
              (std::vector<int>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace fxhost
