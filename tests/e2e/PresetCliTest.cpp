// fxhost render's looks as a user drives them: saved and loaded by name, ramps and keyframes per frame,
// quiet, and the summary line. fxhost runs as its own process, standard output and standard error apart.
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It has to stand outside the namespaces to name the
// C library's variable, which RunFxhost copies for the child.
extern char** environ;

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

const std::string kFxhost = FXHOST_PATH;

// The exit code stays -1 when fxhost could not be started and is -1 when a signal ended it, so a
// check for 0 or 1 fails in both cases.
struct Finished {
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Binary mode keeps the bytes as they are, which lets PNG files be compared whole. A file that
// cannot be opened gives an empty string, so a test that compares two files has to rule out empty
// ones first.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newline at the end of the text adds no empty line: "a\nb\n" gives two lines, and empty text
// gives none. The tests that count lines rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fresh folder per test under the build's output folder.
std::string CleanFolder(const std::string& name) {
    const fs::path folder = fs::path(kOutputDirectory) / "preset-cli" / name;
    // Files of an earlier run must go, since some tests check that a file is absent or read back
    // what fxhost has just written. A folder that does not exist yet is no error here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// fxhost with `arguments`, as an argument vector (no shell); `environment` adds NAME=VALUE entries.
Finished RunFxhost(const std::string& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}) {
    // The names are the same for each run in a folder, so a later run overwrites them. Finished
    // holds copies of the text, and results of earlier runs stay valid.
    const std::string outputPath = folder + "/stdout.txt";
    const std::string errorsPath = folder + "/stderr.txt";
    std::vector<std::string> texts{kFxhost};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of texts, so texts must be complete before the first
    // one is taken and must not change until the spawn: growing the vector could move the strings.
    // The same holds for variables and envp below. Both arrays end with a null pointer, as
    // posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // The test's entries go in front of the inherited ones, so a lookup that scans from the start,
    // as glibc's getenv does, meets them first when a name occurs twice.
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files itself before fxhost starts. With files in place of pipes, the
    // child cannot block on a full pipe while the parent is waiting for it to end, and the two
    // streams stay apart.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Finished run;
    pid_t child = 0;
    // The path is used as given, with no search through PATH. Failure comes back as the return
    // value and not in errno, which is why strerror gets the result itself.
    const int spawned = posix_spawn(&child, kFxhost.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.errors = std::string("cannot start fxhost: ") + std::strerror(spawned);
        return run;
    }
    int status = 0;
    // The output files are read only after the child has ended; before that they could be
    // incomplete.
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = FileText(outputPath);
    run.errors = FileText(errorsPath);
    return run;
}

// Puts the subcommand, the plug-in and the output path in front and keeps the test's own options
// in their order behind them.
std::vector<std::string> Render(const std::string& plugin, const std::string& out,
                                std::vector<std::string> more) {
    std::vector<std::string> arguments{"render", plugin, "--out", out};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::string WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before a caller hands the returned path to fxhost.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The look a render starts with, saved, gives the same frames when it is all a second render is told.
TEST(PresetCliTest, ALookSavedAndLoadedRendersTheSameFrames) {
    const std::string folder = CleanFolder("round-trip");
    const std::string look = folder + "/look.json";
    // The three renders share these options, so that only the look can make their frames differ.
    const std::vector<std::string> small{"--size", "160x90", "--frames", "2"};
    std::vector<std::string> settings = small;
    // "sparks" is typed in lower case here and expected as "Sparks" in the saved file: the label
    // is matched without regard to case and saved in the plug-in's own spelling.
    for (const char* set : {"Hue=0.3", "Dot=7.3", "Material=sparks", "Motion_Mode=Motion", "Debris=0.9"}) {
        settings.insert(settings.end(), {"--set", set});
    }
    settings.insert(settings.end(), {"--save-preset", look});
    const Finished saved = RunFxhost(folder, Render(kPluginPath, folder + "/set/f.png", settings));
    ASSERT_EQ(saved.exitCode, 0) << saved.errors;

    const nlohmann::json file = nlohmann::json::parse(FileText(look));
    EXPECT_EQ(file["plugin"]["name"], "Zorb Spotwhirl");
    EXPECT_EQ(file["plugin"]["id"], "Q9K2");
    EXPECT_EQ(file["plugin"]["version"], "1.000");
    // This count is tied to the plug-in's parameter list and has to change when a parameter is
    // added or removed.
    EXPECT_EQ(file["parameters"].size(), 22u) << "every parameter, by name";
    EXPECT_EQ(file["parameters"]["Material"], "Sparks") << "options by label";
    EXPECT_EQ(file["parameters"]["Motion_Mode"], "Motion");
    EXPECT_EQ(file["parameters"]["Render_Scale"], "Auto");
    // The comparison is with the double 0.3. A float 0.3 widened to double is about 0.300000012
    // and would fail, so the file has to hold the short decimal.
    EXPECT_EQ(file["parameters"]["Hue"], 0.3);
    EXPECT_EQ(file["parameters"]["Dot"], 7.3);
    EXPECT_EQ(file["parameters"]["Gap"], 0.5) << "defaults too";

    std::vector<std::string> loading = small;
    loading.insert(loading.end(), {"--preset", look});
    const Finished loaded = RunFxhost(folder, Render(kPluginPath, folder + "/loaded/f.png", loading));
    ASSERT_EQ(loaded.exitCode, 0) << loaded.errors;
    EXPECT_EQ(loaded.errors, "") << "no warnings for a look fxhost saved";
    // A render with neither settings nor preset is the control: if both --set and --preset were
    // ignored, the first two renders would still match, and only this one would show it.
    const Finished plain = RunFxhost(folder, Render(kPluginPath, folder + "/plain/f.png", small));
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    for (const char* frame : {"f_0000.png", "f_0001.png"}) {
        const std::string bytes = FileText(folder + "/set/" + frame);
        // Two missing files would both read as empty and compare equal.
        ASSERT_FALSE(bytes.empty()) << frame;
        EXPECT_EQ(FileText(folder + "/loaded/" + frame), bytes) << frame << ": the same bytes";
        EXPECT_NE(FileText(folder + "/plain/" + frame), bytes) << frame << ": the look changes the picture";
    }
}

// --set goes over the preset; the saved file holds what the plug-in reports after both.
TEST(PresetCliTest, SetGoesOverThePreset) {
    const std::string folder = CleanFolder("override");
    // The preset gives two values and the command line replaces one. Opacity goes from 0.25 to
    // 0.75, while Mode keeps the preset's Invert, so an override touches only the parameter it
    // names.
    const std::string preset =
        WriteFile(folder + "/in.json", R"({"parameters": {"Opacity": 0.25, "Mode": "Invert"}})");
    const Finished run = RunFxhost(folder, Render(kPassThroughPath, folder + "/f.png",
                                                  {"--size", "32x18", "--preset", preset, "--set",
                                                   "Opacity=0.75", "--save-preset", folder + "/out.json"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json saved = nlohmann::json::parse(FileText(folder + "/out.json"));
    EXPECT_EQ(saved["plugin"]["name"], "Pass Through");
    EXPECT_EQ(saved["parameters"]["Opacity"], 0.75);
    EXPECT_EQ(saved["parameters"]["Mode"], "Invert");
}

// The number of entries in lines is checked too, so an extra message fails the case. The mode is
// compared only when the expected exit code is 0; the cases that stop with an error leave it
// empty.
struct BadPresetCase {
    const char* name;
    std::string text;  // empty: no file at all
    int exitCode;
    std::vector<std::string> lines;  // standard error, a part of each line, in order
    std::string mode;                // what the plug-in reports for Mode after a successful start
};

// Lets GoogleTest print the case's name in a failure message instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const BadPresetCase& c) {
    return out << c.name;
}

class BadPresetCliTest : public testing::TestWithParam<BadPresetCase> {};

// A file that is not a preset stops the render with one line; problems inside one are warnings, and the
// values that are right are still applied.
TEST_P(BadPresetCliTest, ErrorOrWarnings) {
    const BadPresetCase& c = GetParam();
    const std::string folder = CleanFolder(std::string("bad-") + c.name);
    const std::string path = folder + "/look.json";
    // For the case without a file the path is still passed to --preset, and CleanFolder has made
    // sure that no old file is there.
    if (!c.text.empty()) WriteFile(path, c.text);
    // With -q the plug-in's own lines stay off standard error, which makes an exact count of
    // fxhost's lines possible. Saving the preset in the same run shows what the plug-in held after
    // the bad file was read.
    const Finished run = RunFxhost(
        folder, Render(kPassThroughPath, folder + "/f.png",
                       {"-q", "--size", "32x18", "--preset", path, "--save-preset", folder + "/saved.json"}));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    const std::vector<std::string> lines = Lines(run.errors);
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // vectors.
    ASSERT_EQ(lines.size(), c.lines.size()) << run.errors;
    const std::string prefix = c.exitCode == 0 ? "fxhost: warning: " : "fxhost: error: ";
    for (size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // line begins with the severity and the preset's path.
        EXPECT_EQ(lines[i].rfind(prefix + path + ": ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
    }
    if (c.exitCode != 0) {
        EXPECT_FALSE(fs::exists(folder + "/f.png")) << "nothing rendered";
        return;
    }
    const nlohmann::json saved = nlohmann::json::parse(FileText(folder + "/saved.json"));
    EXPECT_EQ(saved["parameters"]["Mode"], c.mode);
    EXPECT_EQ(saved["parameters"]["Opacity"], 1.0) << "the default where the preset's value was skipped";
}

// The first three files cannot be used as a preset at all and end with exit code 1; the last two
// are read and give warnings. Expected warnings stand in the order fxhost must print them. In the
// Warnings case the Opacity of 4 is skipped and stays at 1, while "swap r/b" is accepted and
// reported as "Swap R/B". In WrongTypes both values are skipped, so Mode is back at "Pass".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPresetCliTest,
    testing::Values(
        BadPresetCase{"NotJson",
                      "{\"parameters\": {\"Mode\": \"Invert\"",
                      1,
                      {"not JSON: parse error at line 1, column"},
                      ""},
        BadPresetCase{
            "TopLevelArray", "[\"Mode\", \"Invert\"]", 1, {"not a preset: the top level is an array"}, ""},
        BadPresetCase{"Missing", "", 1, {"cannot read: No such file or directory"}, ""},
        BadPresetCase{"Warnings",
                      R"({"plugin": {"name": "Zorb Spotwhirl", "id": "Q9K2", "version": "1.000"},
                          "parameters": {"Hue": 0.3, "Opacity": 4, "Mode": "swap r/b"}})",
                      0,
                      {"saved from \"Zorb Spotwhirl\" (Q9K2), not \"Pass Through\" (PTHR)",
                       "unknown parameter \"Hue\"", "Opacity: 4 is outside the range 0 to 1"},
                      "Swap R/B"},
        BadPresetCase{"WrongTypes",
                      R"({"parameters": {"Opacity": "half", "Mode": {"value": 1}}})",
                      0,
                      {"Opacity: \"half\" is not a number", "Mode: an object without \"keyframes\""},
                      "Pass"}),
    [](const testing::TestParamInfo<BadPresetCase>& info) { return std::string(info.param.name); });

// Splits at each comma and knows no quoting, which is enough for the plain names and numbers of
// the parameter log. Row 0 is the header, so frame n is in row n + 1. A missing file gives no
// rows, which the callers' checks on the row count catch.
std::vector<std::vector<std::string>> Csv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(FileText(path))) {
        rows.emplace_back();
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) rows.back().push_back(field);
    }
    return rows;
}

// A ramp typed after --set and keyframes from a preset, read back through the get-parameter call before
// every frame.
TEST(PresetCliTest, RampsAndKeyframesReachTheirValuesOnTheirFrames) {
    const std::string folder = CleanFolder("automation");
    // The keyframes are given with frame 3 before frame 0 on purpose of the check further down,
    // where the saved preset must list them by frame.
    const std::string preset = WriteFile(
        folder + "/in.json",
        R"({"parameters": {"Mode": {"keyframes": [{"frame": 3, "value": "Swap R/B"}, {"frame": 0, "value": "Pass"}]}}})");
    const Finished run =
        RunFxhost(folder, Render(kPassThroughPath, folder + "/f.png",
                                 {"--size", "32x18", "--frames", "5", "--fps", "10", "--preset", preset,
                                  "--set", "Opacity=0.2..0.6", "--log-parameters", folder + "/log.csv",
                                  "--save-preset", folder + "/saved.json"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto rows = Csv(folder + "/log.csv");
    // One header and five frames.
    ASSERT_EQ(rows.size(), 6u);
    // Only parameters that change over the render have a column.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frame", "time", "Mode", "Opacity"}));
    // The ramp spans the first to the last frame, so five frames make four steps of (0.6 - 0.2) /
    // 4 = 0.1, and frame 2 is at 0.4.
    const double opacity[] = {0.2, 0.3, 0.4, 0.5, 0.6};
    // An option is not blended between keyframes: it holds "Pass", value 0, through frames 0 to 2
    // and jumps to "Swap R/B", value 2, on frame 3.
    const double mode[] = {0, 0, 0, 2, 2};
    for (int frame = 0; frame < 5; ++frame) {
        const std::vector<std::string>& row = rows[static_cast<size_t>(frame) + 1];
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(std::stoi(row[0]), frame);
        EXPECT_NEAR(std::stod(row[1]), frame / 10.0, 1e-9) << "host time is frame / fps";
        EXPECT_EQ(std::stod(row[2]), mode[frame]) << "frame " << frame;
        // Straight line in float arithmetic: within a float's rounding of the exact value.
        EXPECT_NEAR(std::stod(row[3]), opacity[frame], 1e-6) << "frame " << frame;
    }
    // Both sides are floats here, so the logged text has to read back as the very same float,
    // without the tolerance allowed for the frames between.
    EXPECT_EQ(std::stof(rows[1][3]), 0.2f) << "the first frame is the ramp's start exactly";
    EXPECT_EQ(std::stof(rows[5][3]), 0.6f) << "the last frame is its end exactly";

    const nlohmann::json saved = nlohmann::json::parse(FileText(folder + "/saved.json"));
    // A ramp is saved as two keyframes, at frame 0 and at the last frame, 5 - 1 = 4.
    EXPECT_EQ(
        saved["parameters"]["Opacity"],
        nlohmann::json::parse(R"({"keyframes": [{"frame": 0, "value": 0.2}, {"frame": 4, "value": 0.6}]})"));
    EXPECT_EQ(saved["parameters"]["Mode"],
              nlohmann::json::parse(R"({"keyframes": [{"frame": 0, "value": "Pass"},
                                                                                   {"frame": 3, "value": "Swap R/B"}]})"));

    // A --set names the parameter for the whole render: the preset's keyframes give way.
    const Finished set = RunFxhost(
        folder, Render(kPassThroughPath, folder + "/g.png",
                       {"--size", "32x18", "--frames", "2", "--preset", preset, "--set", "Mode=Invert",
                        "--set", "Opacity=0..1", "--log-parameters", folder + "/set.csv"}));
    ASSERT_EQ(set.exitCode, 0) << set.errors;
    const auto setRows = Csv(folder + "/set.csv");
    ASSERT_EQ(setRows.size(), 3u);
    // Mode is now constant and so has no column, which shows that the keyframes are gone and not
    // merely covered on some frames.
    EXPECT_EQ(setRows[0], (std::vector<std::string>{"frame", "time", "Opacity"}));
    // Row 2 is frame 1, the last of two, where the ramp from 0 to 1 has reached its end.
    EXPECT_EQ(setRows[2][2], "1");
}

// Quiet hides the plug-in's log lines and what it prints on standard output and standard error, in
// every subcommand, before or after the subcommand's name; fxhost's own output and errors stay.
TEST(PresetCliTest, QuietHidesThePlugInsLinesInEveryCommand) {
    const std::string folder = CleanFolder("quiet");
    const std::vector<std::string> info{"info", kPassThroughPath};
    const std::vector<std::string> bench{"bench", kPassThroughPath, "--size", "32x18", "--frames",
                                         "2",     "--warmup",       "1"};
    for (const std::vector<std::string>& command : {info, bench}) {
        // The run without the option comes first to prove that the lines exist; otherwise their
        // absence below would prove nothing. The plug-in is expected on both streams, once by its
        // own printing and once as a log line that fxhost marks.
        const Finished loud = RunFxhost(folder, command);
        ASSERT_EQ(loud.exitCode, 0) << loud.errors;
        EXPECT_NE(loud.output.find("PassThrough: instance of"), std::string::npos) << command[0];
        EXPECT_NE(loud.errors.find("[plug-in] PassThrough: instance ready"), std::string::npos) << command[0];
        std::vector<std::string> before{"-q"};
        before.insert(before.end(), command.begin(), command.end());
        std::vector<std::string> after = command;
        // Position 1 is directly behind the subcommand's name, in front of the plug-in's path.
        after.insert(after.begin() + 1, "-q");
        std::vector<std::string> longAtTheEnd = command;
        longAtTheEnd.emplace_back("--quiet");
        for (const auto& arguments : {before, after, longAtTheEnd}) {
            const Finished quiet = RunFxhost(folder, arguments);
            EXPECT_EQ(quiet.exitCode, 0) << testing::PrintToString(arguments) << quiet.errors;
            EXPECT_EQ(quiet.output.find("PassThrough:"), std::string::npos)
                << testing::PrintToString(arguments);
            EXPECT_EQ(quiet.errors, "") << testing::PrintToString(arguments);
            // Guards against a quiet mode that silences standard output altogether, which the
            // checks above would accept.
            EXPECT_FALSE(quiet.output.empty()) << "fxhost's own output stays";
        }
    }
    // The plug-in writes its stage timing lines straight to standard error, every 30 frames.
    const std::vector<std::string> timed =
        Render(kPluginPath, folder + "/t.png", {"--size", "32x18", "--frames", "30"});
    // Thirty frames are just enough for one timing line. The variable goes into the child's
    // environment only, so the test process and later runs are not affected.
    const Finished loud = RunFxhost(folder, timed, {"FX_PASS_TIMES=1"});
    ASSERT_EQ(loud.exitCode, 0) << loud.errors;
    EXPECT_NE(loud.errors.find("passes ms"), std::string::npos) << loud.errors;
    std::vector<std::string> quietTimed{"-q"};
    quietTimed.insert(quietTimed.end(), timed.begin(), timed.end());
    const Finished quiet = RunFxhost(folder, quietTimed, {"FX_PASS_TIMES=1"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.errors;
    EXPECT_EQ(quiet.errors, "");
    // The summary on standard output shows that all the frames were rendered, so the empty
    // standard error does not come from a run cut short.
    EXPECT_NE(quiet.output.find("rendered 30 frames"), std::string::npos) << quiet.output;

    const Finished failing =
        RunFxhost(folder, Render(kPassThroughPath, folder + "/e.png", {"-q", "--set", "Opacity=2"}));
    EXPECT_EQ(failing.exitCode, 1);
    // The whole stream is compared, so the error must be the only thing on it.
    EXPECT_EQ(failing.errors, "fxhost: error: Opacity: 2 is outside the range 0 to 1\n") << "errors stay";
}

TEST(PresetCliTest, RenderEndsWithOneSummaryLine) {
    const std::string folder = CleanFolder("summary");
    const Finished sequence = RunFxhost(
        folder, Render(kPassThroughPath, folder + "/f.png", {"-q", "--size", "32x18", "--frames", "3"}));
    ASSERT_EQ(sequence.exitCode, 0) << sequence.errors;
    // regex_match has to cover the whole output, so one more line before or after the summary
    // fails. Time and rate vary from run to run and are matched by form only. Three frames are
    // numbered from 0000 to 0002.
    EXPECT_TRUE(std::regex_match(
        sequence.output,
        std::regex("rendered 3 frames of 32x18 in [0-9]+\\.[0-9] s \\([0-9]+\\.[0-9] fps\\), "
                   "wrote " +
                   folder + "/f_0000\\.png to " + folder + "/f_0002\\.png\n")))
        << sequence.output;
    // Without --frames a single frame is rendered: the file keeps the name given to --out with no
    // number added, and the summary says "frame" and leaves out the rate.
    const Finished single =
        RunFxhost(folder, Render(kPassThroughPath, folder + "/one.png", {"-q", "--size", "32x18"}));
    ASSERT_EQ(single.exitCode, 0) << single.errors;
    EXPECT_TRUE(std::regex_match(
        single.output,
        std::regex("rendered 1 frame of 32x18 in [0-9]+\\.[0-9] s, wrote " + folder + "/one\\.png\n")))
        << single.output;
}

}  // namespace
}  // namespace fxhost::test
