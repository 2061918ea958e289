// fxhost sheet and fxhost compare as a user runs them: the built program on the built plug-in and on our
// pass-through, with what they print, the pictures they write and their exit status.
#include "TestPaths.h"

#include "Background.h"
#include "ImageIO.h"
#include "ParameterTable.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Drives the built fxhost program from outside, as a child process, and judges it by its printed
// text, its exit status and the PNG files it leaves. RunFxhost gives the tests a RunResult. The
// picture tests then read the PNG, work out with CellX and CellY where each cell has to lie, cut
// cells out with Crop and measure them with the pixel counters. The expected positions are
// computed here, independently of the program, so a change to the sheet's layout has to be made in
// these helpers too. Tests that write files first call CleanFolder with a name of their own, so no
// picture from an earlier run can pass for a new one.
extern char** environ;

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

const std::string kFxhost = FXHOST_PATH;

struct RunResult {
    // Stays -1 when the pipe or the spawn fails, and is set to -1 when a signal ends the child.
    // The tests expect 0, 1 or 2, so none of these can pass for a result.
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs fxhost with these arguments, no shell in between.
RunResult RunFxhost(const std::vector<std::string>& arguments) {
    RunResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one pipe, so a test sees errors and ordinary output in the order they
    // were written.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // The program's own path is argv[0]; the caller's arguments follow it.
    std::vector<std::string> texts{kFxhost};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of texts, so texts must be complete before this loop and
    // stay untouched until the spawn: adding to it later could move the strings and leave the
    // pointers dangling.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    // posix_spawn finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, kFxhost.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading. While it is open the pipe never
    // reports end of file, and the read loop below would wait forever.
    close(pipeEnds[1]);
    // posix_spawn returns an error number, zero for success. On failure there is no child to read
    // from or wait for, and the result keeps -1.
    if (spawned == 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, count);
        int status = 0;
        // Waiting comes after the pipe is drained: a child that prints more than the pipe holds
        // blocks until someone reads, so waiting first could leave both processes stuck.
        waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeEnds[0]);
    return result;
}

// Deletes the folder with all it holds and makes it anew. Tests must use different names, or one
// would delete the pictures of another.
std::string CleanFolder(const std::string& name) {
    const fs::path folder = fs::path(kOutputDirectory) / "sheet-compare" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// The text attached to failed checks, so that a failure shows what the program said.
std::string Printed(const RunResult& result) {
    return "exit " + std::to_string(result.exitCode) + ", printed:\n" + result.output;
}

// The sheet's documented layout (ContactSheet.h): 8-pixel margins and gaps, a title line and label lines of
// 11 pixels (cells under 320 wide), labels from 3 pixels under their cell.
constexpr int kMargin = 8, kLine = 11, kLabelGap = 3;

// The column is the remainder of the index. Cell 5 of 4 columns, 96 wide, is in column 1, at 8 + 1
// * (96 + 8) = 112.
int CellX(int index, int columns, int width) {
    return kMargin + (index % columns) * (width + kMargin);
}
// The first row starts at 8 + 11 + 8 = 27, under the title. With cells 54 high and one label line
// the rows are 54 + 3 + 11 + 8 = 76 apart, so cell 5 of 4 columns lies at 103. The index of the
// first cell past a full grid gives the sheet's height, since the gap after the last row is the
// bottom margin: index 12 gives 27 + 3 * 76 = 255.
int CellY(int index, int columns, int height, int labelLines) {
    return kMargin + kLine + kMargin +
           (index / columns) * (height + kLabelGap + labelLines * kLine + kMargin);
}

// Copies row by row, four bytes a pixel, without checking bounds: the rectangle must lie inside
// the image. The tests assert the sheet's size before they crop for this reason.
Image Crop(const Image& image, int x, int y, int width, int height) {
    Image part(width, height);
    for (int row = 0; row < height; ++row)
        std::copy_n(image.Pixel(x, y + row), static_cast<size_t>(width) * 4, part.Pixel(0, row));
    return part;
}

// Compares red, green and blue only; the end pointer at + 3 leaves alpha out. The loop follows the
// size of a, so b must be at least as large.
int PixelsDiffering(const Image& a, const Image& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 4)
        count += !std::equal(&a.pixels[i], &a.pixels[i] + 3, &b.pixels[i]);
    return count;
}

// Saturated pixels: the effect's hue-tinted dots, never the grey checker under them.
double ColouredShare(const Image& image) {
    int count = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint8_t* p = &image.pixels[i];
        // The spread between the strongest and the weakest channel stands for saturation. (200,
        // 50, 10) has a spread of 190 and counts, while a grey has a spread of 0 and does not.
        count += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40;
    }
    return static_cast<double>(count) / (image.width * image.height);
}

// The label text's colour on the sheet's dark canvas.
int LabelPixels(const Image& image) {
    int count = 0;
    // Looks at the green channel alone.
    for (size_t i = 0; i < image.pixels.size(); i += 4) count += image.pixels[i + 1] >= 150;
    return count;
}

// Every Material at the frame where the walking dancer has shed pieces (--fps 6 reaches 1.3 s in 8 frames):
// a 4 x 3 grid of the documented size, the subject in every cell, a label under each, and every cell
// different from the others except Auto, which is this effect's Sparks.
TEST(SheetTest, EveryMaterialInACellOfItsOwn) {
    // The plug-in is opened in the test's own process as well, to learn the option labels in the
    // order in which the cells are expected.
    const PluginLibrary library = PluginLibrary::Open(kPluginPath);
    const ParameterTable table = ParameterTable::Read(library);
    const ParameterInfo& material = table.Get("Material");
    // The indexing of options below and the 4 x 3 grid both rest on this count, so the test stops
    // here if it changes.
    ASSERT_EQ(material.options.size(), 12u);
    const std::string out = CleanFolder("materials") + "/materials.png";
    const RunResult result = RunFxhost({"-q", "sheet", kPluginPath, "--vary", "Material", "--fps", "6",
                                        "--frame", "8", "--size", "96x54", "--out", out});
    ASSERT_EQ(result.exitCode, 0) << Printed(result);
    EXPECT_NE(result.output.find("wrote " + out + ": 12 cells of 96x54 in 4 x 3, 424x255 pixels"),
              std::string::npos)
        << Printed(result);
    const Image sheet = ReadImage(out);
    ASSERT_EQ(sheet.width, kMargin + 4 * (96 + kMargin));
    ASSERT_EQ(sheet.height, CellY(12, 4, 54, 1));

    std::vector<Image> cells;
    for (int i = 0; i < 12; ++i) {
        const int x = CellX(i, 4, 96), y = CellY(i, 4, 54, 1);
        cells.push_back(Crop(sheet, x, y, 96, 54));
        // One hundredth of 96 x 54 is 51.84, so at least 52 pixels must be coloured.
        EXPECT_GT(ColouredShare(cells.back()), 0.01) << material.options[i].label << ": no subject";
        EXPECT_GT(LabelPixels(Crop(sheet, x, y + 54 + kLabelGap, 96, kLine)), 20)
            << material.options[i].label << ": no label";
    }
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j) {
            // Each of the 66 pairs is visited once with i below j. The exception for Auto
            // therefore relies on Auto coming before Sparks in the option list; the other way
            // round, the pair would be required to differ.
            const std::string pair = material.options[i].label + " and " + material.options[j].label;
            if (material.options[i].label == "Auto" && material.options[j].label == "Sparks")
                EXPECT_EQ(PixelsDiffering(cells[i], cells[j]), 0) << pair;
            else
                EXPECT_GT(PixelsDiffering(cells[i], cells[j]), 20) << pair;
        }
}

// A sheet of frames shows the frames render writes: frames 0, 4 and 8 of the effect, flattened over the
// checker, in a 2 x 2 grid labelled with frame and time.
TEST(SheetTest, FramesAreTheFramesRenderWrites) {
    const std::string folder = CleanFolder("frames");
    const RunResult rendered = RunFxhost({"-q", "render", kPluginPath, "--size", "64x36", "--frames", "9",
                                          "--set", "Hue=0.6", "--out", folder + "/f.png"});
    ASSERT_EQ(rendered.exitCode, 0) << Printed(rendered);
    // The size, frame count and Hue must match the render run above, or the two would show
    // different pictures. Every fourth of frames 0 to 8 makes three cells.
    const RunResult result = RunFxhost({"-q", "sheet", kPluginPath, "--size", "64x36", "--frames", "9",
                                        "--every", "4", "--set", "Hue=0.6", "--out", folder + "/sheet.png"});
    ASSERT_EQ(result.exitCode, 0) << Printed(result);
    EXPECT_NE(result.output.find("3 cells of 64x36 in 2 x 2"), std::string::npos) << Printed(result);
    const Image sheet = ReadImage(folder + "/sheet.png");
    ASSERT_EQ(sheet.width, kMargin + 2 * (64 + kMargin));
    // Index 4 and not 3: three cells still take two whole rows, and cell 3 would itself lie in the
    // second one. The height is 27 + 2 * 58 = 143.
    ASSERT_EQ(sheet.height, CellY(4, 2, 36, 1));
    const Background checker;
    for (const int i : {0, 1, 2}) {
        char name[32];
        // The name given to render gains a four-digit frame number before its extension, so cell 2
        // is compared with f_0008.png.
        std::snprintf(name, sizeof name, "/f_%04d.png", 4 * i);
        const Image expected = Flatten(ReadImage(folder + name), checker);
        const Image cell = Crop(sheet, CellX(i, 2, 64), CellY(i, 2, 36, 1), 64, 36);
        // The file holds straight 8-bit alpha, the sheet flattens the float premultiplied frame: one level
        // apart at most from the two roundings.
        int largest = 0;
        // Covers alpha too, unlike PixelsDiffering, so the cell has to be opaque wherever the
        // flattened frame is.
        for (size_t p = 0; p < cell.pixels.size(); ++p)
            largest = std::max(largest, std::abs(int(cell.pixels[p]) - int(expected.pixels[p])));
        EXPECT_LE(largest, 1) << "frame " << 4 * i;
        EXPECT_GT(ColouredShare(cell), 0.01) << "frame " << 4 * i;
        EXPECT_GT(LabelPixels(Crop(sheet, CellX(i, 2, 64), CellY(i, 2, 36, 1) + 36 + kLabelGap, 64, kLine)),
                  20);
    }
    // The comparison above would also hold if both commands drew one unmoving picture. This
    // requires the animation to have moved between frames 0 and 8.
    EXPECT_GT(PixelsDiffering(Crop(sheet, CellX(0, 2, 64), CellY(0, 2, 36, 1), 64, 36),
                              Crop(sheet, CellX(2, 2, 64), CellY(2, 2, 36, 1), 64, 36)),
              0);
}

// The name becomes part of the GoogleTest test name, so it has to be unique and made of letters,
// digits or underscores. The arguments leave out -q, which the test adds, and expected is a piece
// of the message, not the whole.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const BadCase& c) {
    return out << c.name;
}

class BadArgumentsTest : public ::testing::TestWithParam<BadCase> {};

// One line that says what is wrong, exit 1, before any frame is rendered.
TEST_P(BadArgumentsTest, OneLineAndExit1) {
    const BadCase& c = GetParam();
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunFxhost(arguments);
    EXPECT_EQ(result.exitCode, 1) << Printed(result);
    // rfind from position 0 can only match at the very start, so nothing may be printed before the
    // error.
    EXPECT_EQ(result.output.rfind("fxhost: error: ", 0), 0u) << Printed(result);
    // Both streams are in the output, so a single newline means the message is the only line and
    // is itself ended.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << Printed(result);
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << "missing \"" << c.expected << "\" in\n"
                                                                 << result.output;
}

const std::string kOut = kOutputDirectory + "/sheet-compare/bad.png";

// Some cases sit on the program's limits. The four varied parameters multiply to 480 cells, of
// which Material alone gives a factor of 12. Two cells 9000 wide side by side need 8 + 2 * 9008 =
// 18024 pixels, although one alone would fit in 16384. A threshold of 256 is one more than two
// 8-bit levels can differ by.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgumentsTest,
    ::testing::Values(
        BadCase{"SheetUnknownVary",
                {"sheet", kPluginPath, "--vary", "No_Such_Thing", "--out", kOut},
                "unknown parameter \"No_Such_Thing\""},
        BadCase{"SheetTooManyFrames",
                {"sheet", kPluginPath, "--frames", "1000", "--every", "1", "--out", kOut},
                "1000 cells, more than 256"},
        BadCase{"SheetTooManyCombinations",
                {"sheet", kPluginPath, "--vary", "Material", "--vary", "Render_Scale", "--vary",
                 "Motion_Mode", "--vary", "Dot", "--out", kOut},
                "480 cells, more than 256"},
        BadCase{"SheetTooWide",
                {"sheet", kPluginPath, "--size", "9000x50", "--frames", "2", "--every", "1", "--out", kOut},
                "more than 16384 a side"},
        BadCase{"SheetVaryValueOutOfRange",
                {"sheet", kPluginPath, "--vary", "Hue=0,2", "--out", kOut},
                "outside the range 0 to 1"},
        BadCase{"SheetVaryEmptyValue",
                {"sheet", kPluginPath, "--vary", "Hue=0,,1", "--out", kOut},
                "empty value"},
        BadCase{"SheetVaryTwice",
                {"sheet", kPluginPath, "--vary", "Hue", "--vary", "Hue=0.5", "--out", kOut},
                "names Hue twice"},
        BadCase{"SheetSetAndVary",
                {"sheet", kPluginPath, "--set", "Hue=0.5", "--vary", "Hue", "--out", kOut},
                "both --set and --vary"},
        BadCase{"SheetFrameWithoutVary", {"sheet", kPluginPath, "--frame", "3", "--out", kOut}, "--frame"},
        BadCase{"SheetEveryWithVary",
                {"sheet", kPluginPath, "--vary", "Hue", "--every", "3", "--out", kOut},
                "--every"},
        BadCase{"SheetNoFrames", {"sheet", kPluginPath, "--frames", "0", "--out", kOut}, "--frames"},
        BadCase{"SheetNotPng", {"sheet", kPluginPath, "--out", "sheet.jpg"}, ".png"},
        BadCase{"SheetBadBackground",
                {"sheet", kPluginPath, "--background", "plaid", "--out", kOut},
                "unknown background \"plaid\""},
        BadCase{"CompareNotAPlugin", {"compare", kPluginPath, kNotAPluginPath}, "plugMain"},
        BadCase{
            "CompareMissingPlugin", {"compare", kOutputDirectory + "/missing.so", kPluginPath}, "not found"},
        BadCase{"CompareUnknownSetting",
                {"compare", kPluginPath, kPluginPath, "--set-b", "No_Such_Thing=1"},
                "unknown parameter \"No_Such_Thing\""},
        BadCase{"CompareThresholdOutOfRange",
                {"compare", kPluginPath, kPluginPath, "--threshold", "256"},
                "--threshold"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines "frame N: max M, mean X" in order.
std::vector<std::string> FrameLines(const std::string& output) {
    std::vector<std::string> lines;
    // The mean must have exactly three decimals. A frame line in another form is dropped, so it
    // shows up in the tests as a missing line.
    const std::regex line("^frame [0-9]+: max [0-9]+, mean [0-9]+\\.[0-9]{3}$");
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);)
        if (std::regex_match(text, line)) lines.push_back(text);
    return lines;
}

// One build against itself, as one library with two instances and as a second copy of the file loaded as a
// library of its own: every frame the same, exit 0.
TEST(CompareTest, ABuildAgainstItselfIsTheSame) {
    const std::string folder = CleanFolder("self");
    const std::string copy = folder + "/Copy_Of_Build.so";
    // The loader recognises a file it has already loaded and hands back the same library; a copy
    // is another file and gets static data of its own. copy_file throws if the target exists, so
    // the folder must have been emptied first.
    fs::copy_file(kPluginPath, copy);
    for (const std::string& b : {kPluginPath, copy}) {
        const RunResult result = RunFxhost({"-q", "compare", kPluginPath, b, "--size", "64x36", "--frames",
                                            "3", "--set", "Material=Sparks"});
        EXPECT_EQ(result.exitCode, 0) << b << "\n" << Printed(result);
        EXPECT_EQ(FrameLines(result.output),
                  (std::vector<std::string>{"frame 0: max 0, mean 0.000", "frame 1: max 0, mean 0.000",
                                            "frame 2: max 0, mean 0.000"}))
            << b << "\n"
            << Printed(result);
        EXPECT_NE(result.output.find("same: max 0 <= threshold 0 (mean 0.000 over 3 frames)"),
                  std::string::npos)
            << b << "\n"
            << Printed(result);
    }
}

// A setting changed for B only: the difference is reported and the exit status follows the threshold, 2 above
// it and 0 at it; the picture holds A, B and the heat map side by side.
TEST(CompareTest, AChangedSettingDiffersAboveTheThreshold) {
    const std::string folder = CleanFolder("hue");
    // Leaves out --threshold, so the first run uses the default of 0, and the later runs can add
    // their own to the same list.
    const std::vector<std::string> common{"-q",    "compare",  kPluginPath, kPluginPath, "--size",
                                          "64x36", "--frames", "2",         "--set-b",   "Hue=0.5"};
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"--out", folder + "/diff.png"});
    const RunResult result = RunFxhost(arguments);
    // Status 2 means the pictures differ, which keeps it apart from 1, the status of an error.
    ASSERT_EQ(result.exitCode, 2) << Printed(result);
    EXPECT_EQ(FrameLines(result.output).size(), 2u) << Printed(result);
    std::smatch match;
    // The match holds positions inside result.output, not copies, so that string must outlive it
    // unchanged.
    ASSERT_TRUE(std::regex_search(
        result.output, match, std::regex("differs: max ([0-9]+) > threshold 0 on frame ([0-9]+) \\(mean")))
        << Printed(result);
    const int max = std::stoi(match[1]);
    EXPECT_GT(max, 50) << "another hue moves the dots' colour a long way";
    // The summary has to agree with the line of the frame it names. The closing comma keeps a
    // maximum of 12 from matching a line that says 120.
    EXPECT_NE(result.output.find("frame " + std::string(match[2]) + ": max " + std::string(match[1]) + ","),
              std::string::npos)
        << Printed(result);

    const Image picture = ReadImage(folder + "/diff.png");
    EXPECT_NE(result.output.find("wrote " + folder + "/diff.png: frame " + std::string(match[2]) +
                                 ", A | B | difference, 224x96 pixels"),
              std::string::npos)
        << Printed(result);
    ASSERT_EQ(picture.width, kMargin + 3 * (64 + kMargin));
    // Two label lines make the row 36 + 3 + 22 + 8 = 69 high, 96 with the 27 above it, as the
    // printed size says.
    ASSERT_EQ(picture.height, CellY(3, 3, 36, 2));
    const Image heat = Crop(picture, CellX(2, 3, 64), CellY(2, 3, 36, 2), 64, 36);
    // Hot where the dots are, black where both are transparent.
    const Image black(64, 36);
    const int hot = PixelsDiffering(heat, black);
    EXPECT_GT(hot, 20);
    // Fewer than half of the 2304 pixels may be hot, so a heat map lit all over fails as surely as
    // an empty one.
    EXPECT_LT(hot, 64 * 36 / 2);
    EXPECT_GT(PixelsDiffering(Crop(picture, CellX(0, 3, 64), CellY(0, 3, 36, 2), 64, 36),
                              Crop(picture, CellX(1, 3, 64), CellY(1, 3, 36, 2), 64, 36)),
              20);

    struct Case {
        int threshold;
        int exitCode;
    };
    // The two cases straddle the boundary: a difference equal to the threshold still counts as the
    // same. Exit status 2 at threshold 0 already means max is at least 1, so max - 1 cannot go
    // negative.
    for (const Case& c : {Case{max - 1, 2}, Case{max, 0}}) {
        std::vector<std::string> withThreshold = common;
        withThreshold.insert(withThreshold.end(), {"--threshold", std::to_string(c.threshold)});
        // Relies on the comparison being repeatable: the new run must reach the same maximum as
        // the first.
        const RunResult again = RunFxhost(withThreshold);
        EXPECT_EQ(again.exitCode, c.exitCode) << "--threshold " << c.threshold << "\n" << Printed(again);
    }
}

// Exact figures: a flat colour through the pass-through, B inverting it. Premultiplied (200, 50, 10, 255)
// against (55, 205, 245, 255): the largest difference 235 in blue, the mean (145 + 155 + 235 + 0) / 4.
TEST(CompareTest, ReportsExactLevelsAndDrawsTheFrames) {
    const std::string folder = CleanFolder("exact");
    Image flat(24, 12);
    for (size_t i = 0; i < flat.pixels.size(); i += 4) {
        flat.pixels[i] = 200;
        flat.pixels[i + 1] = 50;
        flat.pixels[i + 2] = 10;
        flat.pixels[i + 3] = 255;
    }
    WritePng(flat, folder + "/flat.png");
    const RunResult result = RunFxhost({"-q", "compare", kPassThroughPath, kPassThroughPath, "--input",
                                        folder + "/flat.png", "--frames", "2", "--set-b", "Mode=Invert",
                                        "--threshold", "200", "--out", folder + "/diff.png"});
    EXPECT_EQ(result.exitCode, 2) << Printed(result);
    EXPECT_EQ(FrameLines(result.output),
              (std::vector<std::string>{"frame 0: max 235, mean 133.750", "frame 1: max 235, mean 133.750"}))
        << Printed(result);
    // Both frames reach 235, and the report names frame 0: on a tie the earlier frame is kept.
    EXPECT_NE(result.output.find("differs: max 235 > threshold 200 on frame 0 (mean 133.750 over 2 frames)"),
              std::string::npos)
        << Printed(result);

    const Image picture = ReadImage(folder + "/diff.png");
    ASSERT_EQ(picture.width, kMargin + 3 * (24 + kMargin));
    ASSERT_EQ(picture.height, CellY(3, 3, 12, 2));
    // Samples the middle of each panel: row 27 + 6 = 33, and columns 20, 52 and 84 for the three
    // panels.
    const int y = CellY(0, 3, 12, 2) + 6;
    // Inverting leaves alpha at 255, so no background shows through in A or B and their colours
    // come out unchanged. The third entry requires the heat map to draw a difference of 235 as
    // full white.
    const std::vector<std::vector<int>> expected = {{200, 50, 10}, {55, 205, 245}, {255, 255, 255}};
    for (int panel = 0; panel < 3; ++panel) {
        const uint8_t* p = picture.Pixel(CellX(panel, 3, 24) + 12, y);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), expected[panel]) << "panel " << panel;
    }
}

}  // namespace
}  // namespace fxhost::test
