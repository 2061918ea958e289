// fxhost render given what it cannot use: each case ends with exit code 1 (not a signal) and exactly one
// line on standard error, "fxhost: error: ..." saying what is wrong, whatever part of the program finds it.
#include "TestPaths.h"
#include "VideoTestTools.h"

#include "FrameSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: FailsWithOneLine starts the program once per row and looks for `expected`
// anywhere in what it prints, so a distinctive fragment is enough. `name` becomes the end of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;  // after "-q render"; a leading @ stands for the test's folder
    std::string expected;                // part of the error line
    bool withoutFfmpeg = false;          // PATH holds only an empty folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase;
// without it a failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadCase& c) {
    return out << c.name;
}

// The table is built when the tests are registered, before any SetUp has run, so rows cannot know
// the real folder and carry the placeholder instead.
std::vector<BadCase> Cases() {
    const std::string f = "@";
    const std::string png = f + "/out/f.png";
    return {
        {"MissingVideoInput",
         {kPassThroughPath, "--input", f + "/missing.mkv", "--out", png},
         "input not found"},
        {"FolderAsInput", {kPassThroughPath, "--input", f + "/folder.mov", "--out", png}, "is a folder"},
        {"TextFileAsVideoInput",
         {kPassThroughPath, "--input", f + "/text.mp4", "--out", png},
         "as a video: Invalid data found when processing input"},
        {"FolderAsPlugIn", {f, "--out", png}, "not a plug-in library but a folder"},
        {"LibraryWithoutFfglExports", {kNotAPluginPath, "--out", png}, "plugMain"},
        {"SizeZero", {kPassThroughPath, "--size", "0x0", "--out", png}, "bad size \"0x0\""},
        {"SizeHuge",
         {kPassThroughPath, "--size", "100000x100000", "--out", png},
         "bad size \"100000x100000\""},
        {"SizeNotANumber", {kPassThroughPath, "--size", "abc", "--out", png}, "bad size \"abc\""},
        {"PngBelowAFile",
         {kPassThroughPath, "--size", "16x16", "--out", f + "/file/out.png"},
         "cannot create the output folder"},
        {"Mp4BelowAFile",
         {kPassThroughPath, "--size", "16x16", "--out", f + "/file/out.mp4"},
         "cannot create the output folder"},
        {"FolderNamedLikeTheVideo",
         {kPassThroughPath, "--size", "16x16", "--out", f + "/taken.mov"},
         "ffmpeg: Is a directory"},
        {"VideoOnAFullDisk",
         {kPassThroughPath, "--size", "16x16", "--out", f + "/full.mkv"},
         "No space left on device"},
        {"UnsupportedOutput", {kPassThroughPath, "--out", f + "/out.gif"}, "the supported outputs are .png"},
        {"PatternInAVideoName", {kPassThroughPath, "--out", f + "/out%04d.mp4"}, "takes no '%'"},
        {"UnknownBackground",
         {kPassThroughPath, "--background", "plaid", "--out", f + "/out.mp4"},
         "--background: unknown background \"plaid\""},
        {"NoFfmpegForVideoOutput",
         {kPassThroughPath, "--out", f + "/out.mp4"},
         "ffmpeg was not found on PATH; video input and output need FFmpeg",
         true},
        {"NoFfprobeForVideoInput",
         {kPassThroughPath, "--input", f + "/text.mp4", "--out", png},
         "ffprobe was not found on PATH",
         true},
    };
}

class BadCliInputTest : public ::testing::TestWithParam<BadCase> {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder("bad-cli");
        // Folders with video extensions: the name looks right, so only a look at the disk, or the
        // attempt to open it, can show the problem.
        fs::create_directories(folder_ + "/folder.mov");
        fs::create_directories(folder_ + "/taken.mov");
        fs::create_directories(folder_ + "/empty-path");
        // A regular file where the two BelowAFile rows need a folder. The temporary stream closes
        // at the end of the statement, so the bytes are stored before the program starts.
        std::ofstream(folder_ + "/file") << "a file, not a folder\n";
        std::ofstream(folder_ + "/text.mp4") << "not a video at all\n";
        // Linux's /dev/full opens normally but fails each write with ENOSPC; the link gives it a
        // name ending in .mkv, so the error comes while writing.
        fs::create_symlink("/dev/full", folder_ + "/full.mkv");
    }

    std::string folder_;
};

TEST_P(BadCliInputTest, FailsWithOneLine) {
    const BadCase& c = GetParam();
    std::vector<std::string> arguments = {"-q", "render"};
    // Searching backwards from position 0 can match only at the start: "@/out/f.png" becomes the
    // folder followed by "/out/f.png", while "0x0" passes unchanged.
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument.rfind('@', 0) == 0 ? folder_ + argument.substr(1) : argument);
    std::optional<std::vector<std::string>> environment;
    if (c.withoutFfmpeg) environment = std::vector<std::string>{"PATH=" + folder_ + "/empty-path"};
    const ProgramRun run = RunFxhost(arguments, environment);
    EXPECT_EQ(run.status, 1) << run.errors;
    // This one must stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors.back(), '\n');
    // The first newline must also be the last character: "a\nb\n" has its first at 1 but its size
    // less one is 3, so it fails.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "more than one line:\n" << run.errors;
    EXPECT_EQ(run.errors.rfind("fxhost: error: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.expected), std::string::npos) << "missing \"" << c.expected << "\" in\n"
                                                              << run.errors;
    // Printed for passing cases too, so the wording can be read in the log. The "%s" matters,
    // since a message may itself contain a '%'.
    std::printf("[ message  ] %s", run.errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(Render, BadCliInputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A render that fails half way leaves no half-written video behind: the encoder is stopped and its file
// removed.
TEST(BadCliVideoTest, AbandonedVideoLeavesNoFile) {
    const std::string out = FreshTestFolder("bad-cli") + "/half/out.mkv";
    const std::unique_ptr<FrameSink> sink = FrameSink::Open(out, FrameSinkSettings{32, 16, 10, "25/1", {}});
    EXPECT_FALSE(fs::exists(out)) << "nothing on disk before the first frame";
    PremultipliedImage frame(32, 16);
    sink->Write(0, frame);
    sink->Write(1, frame);
    // The sink is still alive at the check below, so Abandon itself must have removed the file;
    // the destructor cannot have done it.
    sink->Abandon();
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace fxhost::test
