// fxhost as a user runs it: what it prints, what it writes, and how it fails.
#include "TestPaths.h"

#include "ImageIO.h"
#include "ParameterTable.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

// Runs the fxhost program through a shell and judges it by its exit code, its printed text and the
// files it leaves. All runs go through RunFxhost; a table of command lines covers refusals and
// simple successes, and the separate tests cover what needs files, several runs or parsed reports.
// Tests that write files first call CleanFolder, so results of an earlier run cannot make them
// pass. For bench, FirstWordsUnder and CsvRows turn the printed tables and the CSV into lists that
// are compared with the expected runners and stages.
const std::string kFxhost = FXHOST_PATH;

struct RunResult {
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the command does not end by a
    // normal exit, so neither can pass for success.
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// The arguments reach the shell as they stand, so callers must quote paths and anything with
// spaces or special characters. The redirection comes last and sends standard error into the same
// pipe, which lets one search cover both streams.
RunResult RunFxhost(const std::string& arguments) {
    const std::string command = "'" + kFxhost + "' " + arguments + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    // The loop reads to the end of the stream before pclose. Closing earlier could kill a program
    // that is still writing with SIGPIPE, losing both its text and its exit code. Each block is
    // appended by its count, since fread adds no terminating zero.
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    // pclose waits for the command and returns a wait status, not the exit code: on Linux an exit
    // with 1 arrives as 256. Hence the unpacking with WIFEXITED and WEXITSTATUS.
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Inside single quotes the shell takes spaces, dollar signs and bars literally. The text itself
// must hold no single quote, as that would end the quoting.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// A fresh folder per test under the build's output folder.
std::string CleanFolder(const std::string& name) {
    const fs::path folder = fs::path(kOutputDirectory) / "cli" / name;
    // Only removes the folder; a missing one is no error. Tests that put files there before the
    // run must create it themselves, the others leave that to fxhost. The name must be unique to a
    // test, or one test would delete another's files.
    fs::remove_all(folder);
    return folder.string();
}

// A file that is missing or cannot be opened gives an empty string, not an error, so callers must
// check for emptiness where that matters. Binary mode keeps the bytes unchanged.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One command line and what it must lead to. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores. All expected texts must appear in the
// output, in whatever order.
struct CliCase {
    const char* name;
    std::string arguments;
    bool succeeds;
    std::vector<std::string> expectedText;
};

// GoogleTest uses this to print the parameter of a failing test; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CliCase& c) {
    return out << c.name;
}

// Starts with a space so that it can be appended to a command. The cases share this one file, and
// none of them reads the picture back.
const std::string kOut = " --out " + Quoted(kOutputDirectory + "/cli/cases/out.png");

// Failing rows name the text that belongs to their own mistake, such as the option or the bad
// value, so a refusal for some other reason does not pass. RenderSetsOptionByLabel writes "invert"
// while the info row lists "Invert", which requires labels to match whatever their case.
const CliCase kCases[] = {
    {"InfoShowsIdentity", "info " + Quoted(kPluginPath), true, {"Q9K2", "Zorb Spotwhirl", "Parameters ("}},
    {"InfoShowsParameterTable",
     "info " + Quoted(kPassThroughPath),
     true,
     {"PTHR", "Pass Through", "Colour mode", "Pass | Invert | Swap R/B", "0 to 1", "Set time",
      "Description"}},
    {"InfoWithoutPlugin", "info " + Quoted(kOutputDirectory + "/missing.so"), false, {"error", "not found"}},
    {"InfoOnALibraryWithoutExports", "info " + Quoted(kNotAPluginPath), false, {"error", "plugMain"}},
    {"RenderWithoutPlugin",
     "render " + Quoted(kOutputDirectory + "/missing.so") + kOut,
     false,
     {"error", "not found"}},
    {"RenderSetsOptionByLabel",
     "render " + Quoted(kPassThroughPath) + " --size 32x18 --set Mode=invert --set Opacity=0.5" + kOut,
     true,
     {}},
    {"RenderUnknownParameter",
     "render " + Quoted(kPluginPath) + " --size 32x18 --set No_Such_Thing=1" + kOut,
     false,
     {"unknown parameter \"No_Such_Thing\""}},
    {"RenderValueOutOfRange",
     "render " + Quoted(kPassThroughPath) + " --set Opacity=2" + kOut,
     false,
     {"Opacity", "outside the range 0 to 1"}},
    {"RenderUnknownLabel",
     "render " + Quoted(kPassThroughPath) + " --set Mode=Sideways" + kOut,
     false,
     {"Mode", "not one of the options"}},
    {"RenderValueNotANumber",
     "render " + Quoted(kPassThroughPath) + " --set Opacity=lots" + kOut,
     false,
     {"not a number"}},
    {"RenderUnreadableInput",
     "render " + Quoted(kPluginPath) + " --input " + Quoted(kOutputDirectory + "/missing.png") + kOut,
     false,
     {"cannot read image", "missing.png"}},
    {"RenderBadSize", "render " + Quoted(kPluginPath) + " --size 0x90" + kOut, false, {"bad size"}},
    {"RenderUnknownClip", "render " + Quoted(kPluginPath) + " --demo juggler" + kOut, false, {"juggler"}},
    {"RenderNotPng", "render " + Quoted(kPluginPath) + " --out frame.jpg", false, {".png"}},
    {"RenderNoFrames", "render " + Quoted(kPluginPath) + " --frames 0" + kOut, false, {"--frames"}},
    {"RenderNanBpm", "render " + Quoted(kPluginPath) + " --bpm nan" + kOut, false, {"--bpm"}},
    {"RenderZeroBpm", "render " + Quoted(kPluginPath) + " --bpm 0" + kOut, false, {"--bpm"}},
    {"RenderNanFps", "render " + Quoted(kPluginPath) + " --fps nan" + kOut, false, {"--fps"}},
    {"BenchAgainstOtherSettings",
     "bench " + Quoted(kPluginPath) +
         " --size 64x36 --frames 2 --warmup 1 --set Material=Sparks --set Debris=0.6 --against Material=None",
     true,
     {"Material=Sparks Debris=0.6 Material=None", "check", "copy", "median ms", "x 1", "x copy"}},
    {"BenchAgainstUnknownParameter",
     "bench " + Quoted(kPluginPath) + " --size 64x36 --frames 1 --against No_Such_Thing=1",
     false,
     {"unknown parameter \"No_Such_Thing\""}},
    {"BenchVariantNotAList",
     "bench " + Quoted(kPluginPath) + " --size 64x36 --frames 1 --variant Studio_3D",
     false,
     {"\"Studio_3D\"", "is not NAME=VALUE"}},
    {"BenchVariantWithAnEmptySetting",
     "bench " + Quoted(kPluginPath) + " --size 64x36 --frames 1 --variant 'Studio_3D=1,,Hue=0.5'",
     false,
     {"an empty setting"}},
    {"BenchVariantUnknownParameter",
     "bench " + Quoted(kPluginPath) + " --size 64x36 --frames 1 --variant 'Studio_3D=1,No_Such_Thing=1'",
     false,
     {"unknown parameter \"No_Such_Thing\""}},
    {"BenchOneFileTwice",
     "bench " + Quoted(kPluginPath) + " " + Quoted(kPluginPath) + " --size 64x36 --frames 1",
     false,
     {"are one file"}},
    {"BenchSecondBuildMissing",
     "bench " + Quoted(kPluginPath) + " " + Quoted(kOutputDirectory + "/missing.so") +
         " --size 64x36 --frames 1",
     false,
     {"not found", "missing.so"}},
    {"BenchCsvUnwritable",
     "bench " + Quoted(kPluginPath) + " --size 64x36 --frames 1 --csv " +
         Quoted(kOutputDirectory + "/no-such-folder/bench.csv"),
     false,
     {"cannot write", "bench.csv"}},
    {"BenchNoFrames", "bench " + Quoted(kPluginPath) + " --frames 0", false, {"--frames"}},
    {"BenchStagesOfAPlugInWithoutThem",
     "bench " + Quoted(kPassThroughPath) + " --size 32x18 --frames 1 --warmup 0 --stages",
     true,
     {"stages:", "1: no fenced stage lines"}},
    {"BenchZeroFps", "bench " + Quoted(kPluginPath) + " --fps 0", false, {"--fps"}},
    {"BenchNegativeFps", "bench " + Quoted(kPluginPath) + " --fps -30", false, {"--fps"}},
    {"BenchInfiniteFps", "bench " + Quoted(kPluginPath) + " --fps inf", false, {"--fps"}},
    {"InfoOnAFolder", "info " + Quoted(kOutputDirectory), false, {"error", "folder"}},
    {"RenderTwoPatterns",
     "render " + Quoted(kPluginPath) + " --out " + Quoted(kOutputDirectory + "/cli/f%04d_%04d.png"),
     false,
     {"one frame-number pattern"}},
    {"RenderStringPattern",
     "render " + Quoted(kPluginPath) + " --out " + Quoted(kOutputDirectory + "/cli/f%s.png"),
     false,
     {"frame-number pattern"}},
    {"NoSubcommand", "", false, {}},
};

class CliCaseTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliCaseTest, ExitsAndPrints) {
    const CliCase& c = GetParam();
    const RunResult result = RunFxhost(c.arguments);
    if (c.succeeds) {
        EXPECT_EQ(result.exitCode, 0) << result.output;
    } else {
        // NoSubcommand lists no text, so a non-zero exit is all it is held to. The other failing
        // cases list some, and must print the error prefix as well.
        EXPECT_NE(result.exitCode, 0) << result.output;
        // One line that says what is wrong, not a stack of messages.
        if (!c.expectedText.empty()) {
            EXPECT_NE(result.output.find("fxhost: error: "), std::string::npos) << result.output;
        }
    }
    // EXPECT rather than ASSERT lets one run report all the missing texts together.
    for (const std::string& text : c.expectedText) {
        EXPECT_NE(result.output.find(text), std::string::npos) << "missing \"" << text << "\" in:\n"
                                                               << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text with every run of spaces made one space.
std::string OneSpace(const std::string& text) {
    // A space is dropped only if the last character kept is also a space. A leading run therefore
    // shrinks to one space and does not vanish, which FirstWordsUnder relies on when it looks for
    // a space followed by the header.
    std::string collapsed;
    for (char c : text)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
    return collapsed;
}

// The first words of a table's rows: the lines after the indented line that starts with `header` (spaces
// between columns as one), up to a line that is empty or not indented.
std::vector<std::string> FirstWordsUnder(const std::string& output, const std::string& header) {
    std::istringstream lines(output);
    std::vector<std::string> words;
    // Lines are skipped until the header is found. If it never comes the list stays empty, and the
    // comparison in the test fails.
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (!inTable) {
            // rfind with position 0 is a prefix test. For example "  runner   median ms   p10"
            // becomes " runner median ms p10", which starts with " runner median ms". The header
            // needs enough words to tell tables apart, since two of bench's tables begin with
            // "runner".
            inTable = line.rfind("  ", 0) == 0 && OneSpace(line).rfind(" " + header, 0) == 0;
            continue;
        }
        // Ends the table at the first blank or unindented line, so a later table in the same
        // output adds no words.
        if (line.rfind("  ", 0) != 0 || line.find_first_not_of(' ') == std::string::npos) break;
        std::istringstream fields(line);
        std::string word;
        // Extraction skips the indent. The check above has made sure that the line holds something
        // besides spaces.
        fields >> word;
        words.push_back(word);
    }
    return words;
}

// The rows of a CSV file whose fields hold no comma or quote.
std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
    // A missing file reads as empty text and so gives no rows, which the caller's row count
    // catches.
    std::istringstream lines(FileBytes(path));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream text(line);
        // getline yields no field after a final comma, so "a,b," gives two fields, not three. An
        // empty last column would thus show up as a row that is too short.
        for (std::string field; std::getline(text, field, ',');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Two builds (the plug-in and a copy of its file, which loads as a second library) with three sets of
// settings: six configurations, the check instance and the copy pass, in the table and in the CSV.
TEST(CliBenchTest, InterleavedReportHasARowPerRunner) {
    const std::string folder = CleanFolder("bench-builds");
    // copy_file does not create folders, so the target's folder must exist first.
    fs::create_directories(folder);
    const std::string second = folder + "/Second_Build.so";
    // A real copy is needed because bench refuses the same file given twice, as BenchOneFileTwice
    // requires. By default copy_file throws if the target exists; CleanFolder has removed any
    // earlier copy.
    fs::copy_file(kPluginPath, second);
    // The defaults and two variants make three sets of settings, and two builds make 3 x 2 = 6
    // configurations. The second variant has a comma and a space between its settings, which the
    // report must show as a single space.
    const RunResult result = RunFxhost("-q bench " + Quoted(kPluginPath) + " " + Quoted(second) +
                                       " --size 64x36 --frames 3 --warmup 1 --variant Studio_3D=1 --variant "
                                       "'Material=Sparks, Debris=0.6' --csv " +
                                       Quoted(folder + "/bench.csv"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The order matters: the printed tables and the CSV must both list the runners exactly like
    // this.
    const std::vector<std::string> runners = {"1", "2", "3", "4", "5", "6", "check", "copy"};
    EXPECT_EQ(FirstWordsUnder(result.output, "runner plug-in"), runners) << result.output;
    EXPECT_EQ(FirstWordsUnder(result.output, "runner median ms"), runners) << result.output;
    for (const char* text : {"Second_Build.so Studio_3D=1", "Material=Sparks Debris=0.6",
                             "a second instance of 1", "the host's pass-through", "3 rounds after 1 warm-up"})
        EXPECT_NE(OneSpace(result.output).find(text), std::string::npos) << "missing \"" << text << "\" in:\n"
                                                                         << result.output;

    const std::vector<std::vector<std::string>> rows = CsvRows(folder + "/bench.csv");
    // One header and eight runners make nine rows. This is an ASSERT because the lines below index
    // the rows without further checks.
    ASSERT_EQ(rows.size(), runners.size() + 1);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"runner", "plugin", "settings", "median_ms", "p10_ms", "p90_ms",
                                        "ratio_to_1", "ratio_to_1_p10", "ratio_to_1_p90", "ratio_to_copy"}));
    for (size_t i = 0; i < runners.size(); ++i) {
        // Stops at a short row before its fields are read; the ratio check below goes as far as
        // field 8.
        ASSERT_EQ(rows[i + 1].size(), rows[0].size()) << runners[i];
        EXPECT_EQ(rows[i + 1][0], runners[i]);
    }
    // Row 0 is the header, so a row's index is its runner's number. With three sets of settings
    // per build, runners 1 to 3 belong to the first file and runner 4 is the first of the second.
    EXPECT_EQ(rows[1][1], kPluginPath);
    EXPECT_EQ(rows[4][1], second);
    EXPECT_EQ(rows[1][2], "(defaults)");
    // The first configuration against itself is 1 in every round, whatever the machine does.
    EXPECT_EQ((std::vector<std::string>(rows[1].begin() + 6, rows[1].begin() + 9)),
              (std::vector<std::string>{"1.0000", "1.0000", "1.0000"}));
}

// --stages: after the ratios, a table with every stage the plug-in names, the rest of the frame and the
// frame, a column pair per configuration; the plug-in's own lines are read, not passed on.
TEST(CliBenchTest, StageSplitNamesEveryStage) {
    // Two configurations run here, the defaults and Studio_3D=1. Without -q on the command line,
    // the absence of the plug-in's lines checked below cannot be put down to the quiet option.
    const RunResult result = RunFxhost("bench " + Quoted(kPluginPath) +
                                       " --size 64x36 --frames 1 --warmup 0 --variant Studio_3D=1 --stages");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The list is compared whole, so a stage that is added, renamed or reordered in the plug-in
    // must be changed here too.
    EXPECT_EQ(FirstWordsUnder(result.output, "stage 1 ms 1 % 2 ms 2 %"),
              (std::vector<std::string>{"stab", "fields", "hist", "pre", "state", "main", "blit", "debris",
                                        "other", "frame"}))
        << result.output;
    EXPECT_EQ(result.output.find("passes ms"), std::string::npos) << result.output;
    // This is the notice that BenchStagesOfAPlugInWithoutThem expects for the pass-through; here
    // it would mean that no stage times were read.
    EXPECT_EQ(result.output.find("no fenced stage lines"), std::string::npos) << result.output;
    EXPECT_EQ(FirstWordsUnder(result.output, "runner median ms"),
              (std::vector<std::string>{"1", "2", "check", "copy"}))
        << result.output;
}

// CleanFolder leaves no folder behind, so fxhost has to create it. The output path has no pattern,
// and the frame number is expected before the extension.
TEST(CliRenderTest, WritesANumberedSequenceIntoANewFolder) {
    const std::string folder = CleanFolder("sequence");
    const RunResult result =
        RunFxhost("render " + Quoted(kPluginPath) + " --demo dancer --frames 3 --size 160x90 --out " +
                  Quoted(folder + "/f.png"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // RunFxhost reads through a pipe, so the program's output is not a terminal here.
    EXPECT_EQ(result.output.find("render ["), std::string::npos) << "no progress bar when not on a terminal";
    for (const char* name : {"f_0000.png", "f_0001.png", "f_0002.png"}) {
        const Image frame = ReadImage(folder + "/" + name);
        EXPECT_EQ(frame.width, 160) << name;
        EXPECT_EQ(frame.height, 90) << name;
    }
    // The plain name must not be written beside the numbered ones, and three frames must end at
    // number 2.
    EXPECT_FALSE(fs::exists(folder + "/f.png"));
    EXPECT_FALSE(fs::exists(folder + "/f_0003.png"));
}

// -q before or after the subcommand hides both what the plug-in logs and what it prints on standard output;
// fxhost's own result line stays.
TEST(CliRenderTest, QuietHidesThePlugInsLinesBeforeOrAfterTheSubcommand) {
    const std::string folder = CleanFolder("quiet");
    const std::string render = "render " + Quoted(kPassThroughPath) + " --size 32x18 --out ";
    const RunResult loud = RunFxhost(render + Quoted(folder + "/loud.png"));
    ASSERT_EQ(loud.exitCode, 0) << loud.output;
    // The loud run is the control: it shows that the plug-in does produce both kinds of line,
    // without which the quiet checks below would prove nothing.
    EXPECT_NE(loud.output.find("PassThrough: instance of 32x18"), std::string::npos) << loud.output;
    EXPECT_NE(loud.output.find("[plug-in] PassThrough: instance ready"), std::string::npos) << loud.output;
    for (const std::string& arguments :
         {"-q " + render + Quoted(folder + "/before.png"), render + Quoted(folder + "/after.png") + " -q",
          render + Quoted(folder + "/long.png") + " --quiet"}) {
        const RunResult quiet = RunFxhost(arguments);
        ASSERT_EQ(quiet.exitCode, 0) << arguments << "\n" << quiet.output;
        // Searching for the bare name catches both the printed and the logged line seen in the
        // loud run.
        EXPECT_EQ(quiet.output.find("PassThrough"), std::string::npos) << arguments << "\n" << quiet.output;
        EXPECT_NE(quiet.output.find("wrote "), std::string::npos) << arguments << "\n" << quiet.output;
    }
}

// A frame that cannot be written fails the render with the reason.
TEST(CliRenderTest, SaysWhyAFrameCannotBeWritten) {
    const std::string folder = CleanFolder("unwritable");
    // A folder that already has the output's name makes it impossible to open as a file. The call
    // also creates the parent folder, which the symlink on the next line needs.
    fs::create_directories(folder + "/taken.png");
    // On Linux /dev/full can be opened, but writes to it fail for lack of space, so this case
    // covers an error that comes after opening. The link gives the device a name ending in .png,
    // which render insists on.
    fs::create_symlink("/dev/full", folder + "/full.png");
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"taken.png", "Is a directory"}, Case{"full.png", "No space left on device"}}) {
        const RunResult result = RunFxhost("render " + Quoted(kPassThroughPath) + " --size 32x18 --out " +
                                           Quoted(folder + "/" + c.file));
        EXPECT_NE(result.exitCode, 0) << c.file;
        // The message must hold the full path and the system's reason, so a general failure notice
        // is not enough.
        EXPECT_NE(result.output.find(std::string("cannot write ") + folder + "/" + c.file + ": " + c.reason),
                  std::string::npos)
            << result.output;
    }
}

TEST(CliRenderTest, UsesAPatternInTheOutputPath) {
    const std::string folder = CleanFolder("pattern");
    const RunResult result =
        RunFxhost("render " + Quoted(kPassThroughPath) + " --demo scene --frames 2 --size 48x27 --out " +
                  Quoted(folder + "/deep/frame%03d.png"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Numbering starts at 0 and is padded to the pattern's three digits. The "deep" folder does
    // not exist beforehand, so a nested folder has to be created as well.
    EXPECT_TRUE(fs::exists(folder + "/deep/frame000.png"));
    EXPECT_TRUE(fs::exists(folder + "/deep/frame001.png"));
}

TEST(CliRenderTest, SameCommandWritesTheSameBytes) {
    const std::string folder = CleanFolder("repeat");
    // Each run is a separate process with its own folder, so nothing can carry over in memory from
    // the first to the second.
    for (const char* run : {"a", "b"}) {
        const RunResult result =
            RunFxhost("render " + Quoted(kPluginPath) + " --demo dancer --frames 4 --size 128x72 --out " +
                      Quoted(folder + "/" + run + "/f.png"));
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    for (const char* name : {"f_0000.png", "f_0001.png", "f_0002.png", "f_0003.png"}) {
        const std::string a = FileBytes(folder + "/a/" + name);
        // Two missing files would both read as empty and compare equal; this check rules that out.
        EXPECT_FALSE(a.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps the raw PNG bytes out of the failure message, where
        // EXPECT_EQ would print them.
        EXPECT_TRUE(a == FileBytes(folder + "/b/" + name)) << name << " differs between two renders";
    }
}

TEST(CliRenderTest, PassThroughReturnsTheInputFile) {
    const std::string folder = CleanFolder("input");
    fs::create_directories(folder);
    // Unequal sides and a different gradient in each channel make a flipped picture or swapped
    // channels show up as a difference.
    Image picture(37, 23);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 11);
            p[2] = static_cast<uint8_t>(x * y);
            // Alpha runs from 1 to 255 and is never 0, since multiplying by an alpha of 0 would
            // wipe out the colour. At x = 36, y = 22 the sum is 828 + 110 = 938, the remainder 173
            // and the alpha 174.
            p[3] = static_cast<uint8_t>(1 + (x * 23 + y * 5) % 255);
        }
    }
    WritePng(picture, folder + "/in.png");
    const RunResult result = RunFxhost("render " + Quoted(kPassThroughPath) + " --input " +
                                       Quoted(folder + "/in.png") + " --out " + Quoted(folder + "/out.png"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(ReadImage(folder + "/out.png") == picture)
        << "the input's size is the default, and nothing is lost";
}

// Every option parameter of the plug-in set by the label of its last option, whatever the parameters are.
TEST(CliRenderTest, SetsOptionParametersByLabel) {
    // The test loads the plug-in itself to read its parameters, so the command line follows the
    // plug-in's table and needs no change when options are added. Neither Initialise nor an
    // instance comes before the read.
    const PluginLibrary library = PluginLibrary::Open(kPluginPath);
    const ParameterTable table = ParameterTable::Read(library);
    std::string assignments;
    for (const ParameterInfo& parameter : table.Parameters()) {
        // The check for an empty list must come before back(), which is undefined on an empty
        // vector.
        if (parameter.IsOption() && !parameter.options.empty()) {
            // Name and label are quoted together, so a label with spaces stays one shell argument.
            assignments += " --set " + Quoted(parameter.name + "=" + parameter.options.back().label);
        }
    }
    // With nothing to set, the run would pass without testing labels, so it is reported as
    // skipped.
    if (assignments.empty()) GTEST_SKIP() << "the plug-in has no option parameters";
    const std::string folder = CleanFolder("labels");
    const RunResult result = RunFxhost("render " + Quoted(kPluginPath) + " --size 64x36 --frames 2" +
                                       assignments + " --out " + Quoted(folder + "/f.png"));
    EXPECT_EQ(result.exitCode, 0) << assignments << "\n" << result.output;
    // Two frames were asked for, so the file numbered 1 is the last and shows that the render got
    // to its end.
    EXPECT_TRUE(fs::exists(folder + "/f_0001.png"));
}

TEST(CliRenderTest, InvertModeChangesThePicture) {
    // Proves --set reaches the instance: the pass-through's Mode=Invert output differs from its input.
    const std::string folder = CleanFolder("invert");
    const std::string common = "render " + Quoted(kPassThroughPath) + " --demo scene --size 40x30 --out ";
    // Both runs use the same clip and size and differ only in the mode, so differences between the
    // pictures come from the setting.
    ASSERT_EQ(RunFxhost(common + Quoted(folder + "/pass.png")).exitCode, 0);
    ASSERT_EQ(RunFxhost(common + Quoted(folder + "/invert.png") + " --set Mode=Invert").exitCode, 0);
    const Image pass = ReadImage(folder + "/pass.png");
    const Image invert = ReadImage(folder + "/invert.png");
    ASSERT_EQ(pass.width, invert.width);
    // Steps through four bytes per pixel and compares the first channel, which must be the exact
    // complement: 200 becomes 55. The cast to int makes a failure print a number instead of a
    // character.
    for (size_t i = 0; i < pass.pixels.size(); i += 4) {
        ASSERT_EQ(int(invert.pixels[i]), 255 - pass.pixels[i]) << "pixel " << i / 4;
    }
}

}  // namespace
}  // namespace fxhost::test
