// The performance log on real instances driven through the plug-in's entry points: which folder it goes to,
// what a line says, when lines start and stop. The clock is the test's (each frame half a second later)
// and the documents folders are temporary ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "ffgl/FFGLPlugin.h"
#include "framework/FXBase.h"
#include "framework/diagnostics/DocumentsFolders.h"
#include "framework/diagnostics/PassTiming.h"
#include "framework/diagnostics/PerfLog.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/DiagnosticsSupport.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"
#include "tests/support/TestNames.h"

namespace {

namespace fs = std::filesystem;
using fxtest::TestHost;

// Binary fractions, so that the window sums come out exact.
constexpr double kStart = 1000.0;
constexpr double kStep = 0.5;
constexpr int kFramesPerWindow = 10;  // 5 s
// The frame that switches the log on starts the window, so the first line counts one frame more.
constexpr double kFirstFps = (kFramesPerWindow + 1) / 5.0;
constexpr double kLaterFps = kFramesPerWindow / 5.0;

double testNow = kStart;
double TestClock() {
    return testNow;
}

struct PerfLine {
    std::string afterTimestamp;  // from the name on
    int width = 0, height = 0, scalePercent = 0;
    double fps = 0, gpu = 0, gpuMax = 0, cpu = 0, cpuMax = 0;
};

// One line as the log writes it; nothing when the line does not have that form.
std::optional<PerfLine> ParsePerfLine(const std::string& text) {
    static const std::regex form(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (Zorb Spotwhirl  {2} *(\d+)x(\d+) * scale +(\d+)%  +(\d+\.\d) fps))"
        R"(  gpu +(-?\d+\.\d\d) ms \(max +(\d+\.\d\d)\)  cpu +(\d+\.\d\d) ms \(max +(\d+\.\d\d)\)$)");
    std::smatch match;
    if (!std::regex_match(text, match, form)) return std::nullopt;
    PerfLine line;
    line.afterTimestamp = match[1];
    line.width = std::stoi(match[2]);
    line.height = std::stoi(match[3]);
    line.scalePercent = std::stoi(match[4]);
    line.fps = std::stod(match[5]);
    line.gpu = std::stod(match[6]);
    line.gpuMax = std::stod(match[7]);
    line.cpu = std::stod(match[8]);
    line.cpuMax = std::stod(match[9]);
    return line;
}

class PerfLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
        fx::SetPassTimingEnabledForTesting(false);
        unsetenv("FX_PERF");
        testNow = kStart;
        fx::SetPerfClockForTesting(TestClock);
        fx::ResetPerfLogForTesting();
        ASSERT_FALSE(root.Path().empty());
        first = root.Path() + "/first/ZorbFX/";
        second = root.Path() + "/second/ZorbFX/";
        fs::create_directories(first);
        fs::create_directories(second);
        fx::SetDocumentsFoldersForTesting(std::vector<std::string>{first, second});
    }
    void TearDown() override {
        unsetenv("FX_PERF");
        fx::SetPerfClockForTesting(nullptr);
        fx::SetDocumentsFoldersForTesting(std::nullopt);
        fx::ResetPerfLogForTesting();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A 64 x 36 instance with an input, at the host's Full scale unless told otherwise.
    static std::unique_ptr<TestHost> MakeHost() {
        auto host = std::make_unique<TestHost>(64, 36);
        if (host->Ok()) host->SetInput(fxtest::OpaqueGradient(64, 36));
        return host;
    }

    // `count` frames, each kStep after the one before; every frame must succeed.
    static void Frames(TestHost& host, int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(host.ProcessFrame(), ffgl::kSuccess) << "at " << testNow;
            testNow += kStep;
        }
    }

    static std::vector<std::string> LogLines(const std::string& folder) {
        return fxtest::FileLines(folder + "perf.log");
    }

    fxtest::TemporaryFolder root;
    std::string first, second;
};

struct ScaleCase {
    const char* what;
    float renderScale;  // the option index of Render_Scale
    const char* scaleText;
};

class PerfLogScale : public PerfLogTest, public ::testing::WithParamInterface<ScaleCase> {};

// FX_PERF with both folders present: the log goes to the first, a line every 5 s.
TEST_P(PerfLogScale, FxPerfWritesALineEveryFiveSecondsIntoTheFirstFolder) {
    const ScaleCase& c = GetParam();
    setenv("FX_PERF", "1", 1);
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    host->SetParameter("Render_Scale", c.renderScale);

    Frames(*host, kFramesPerWindow);  // up to 4.5 s
    EXPECT_TRUE(LogLines(first).empty()) << "no line before 5 s";
    Frames(*host, kFramesPerWindow + 1);  // 5 s to 10 s
    const std::vector<std::string> lines = LogLines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(fs::exists(second + "perf.log"));

    const std::optional<PerfLine> one = ParsePerfLine(lines[0]);
    const std::optional<PerfLine> two = ParsePerfLine(lines[1]);
    ASSERT_TRUE(one.has_value()) << lines[0];
    ASSERT_TRUE(two.has_value()) << lines[1];
    EXPECT_EQ(one->afterTimestamp,
              std::string("Zorb Spotwhirl       64x36    scale ") + c.scaleText + "%    2.2 fps");
    EXPECT_EQ(two->afterTimestamp,
              std::string("Zorb Spotwhirl       64x36    scale ") + c.scaleText + "%    2.0 fps");
    EXPECT_DOUBLE_EQ(one->fps, kFirstFps);
    EXPECT_DOUBLE_EQ(two->fps, kLaterFps);
    for (const PerfLine& line : {*one, *two}) {
        // The test's clock stands still within a frame.
        EXPECT_EQ(line.cpu, 0.0);
        EXPECT_EQ(line.cpuMax, 0.0);
        // A software rasteriser's GPU times mean little; they are either a time or "none came".
        EXPECT_TRUE(line.gpu == -1.0 || (line.gpu >= 0.0 && line.gpu <= line.gpuMax)) << line.gpu;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PerfLogScale,
                         ::testing::Values(ScaleCase{"Full", 1.0f, "100"},
                                           ScaleCase{"75 percent", 2.0f, " 75"},
                                           ScaleCase{"50 percent", 3.0f, " 50"},
                                           ScaleCase{"Auto at 64x36", 0.0f, "100"}),
                         fxtest::CaseNameOfWhat());

struct MarkerCase {
    const char* what;
    bool folder;
};

class PerfLogMarker : public PerfLogTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(PerfLogMarker, MarkerInTheSecondFolderOnlySendsTheLogThere) {
    if (GetParam().folder)
        fs::create_directory(second + "perf_on");
    else
        std::ofstream(second + "perf_on") << "";
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    Frames(*host, kFramesPerWindow + 1);
    EXPECT_EQ(LogLines(second).size(), 1u);
    EXPECT_FALSE(fs::exists(first + "perf.log"));
}

INSTANTIATE_TEST_SUITE_P(Markers, PerfLogMarker,
                         ::testing::Values(MarkerCase{"a file", false}, MarkerCase{"a folder", true}),
                         fxtest::CaseNameOfWhat());

TEST_F(PerfLogTest, NothingIsWrittenWithoutFxPerfOrAMarker) {
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    Frames(*host, 2 * kFramesPerWindow + 1);
    EXPECT_FALSE(fs::exists(first + "perf.log"));
    EXPECT_FALSE(fs::exists(second + "perf.log"));
    EXPECT_EQ(fxtest::LiveQueryCount(), 0) << "an instance that logs nothing makes no queries";
}

// Removing the marker stops the lines within about 6 s; making it again starts a new window when the
// instance next looks (within 3 s), and the first new line follows 5 s after that.
TEST_F(PerfLogTest, MarkerRemovedStopsTheLinesAndMarkerMadeAgainResumesThem) {
    const std::string marker = first + "perf_on";
    std::ofstream(marker) << "";
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    Frames(*host, 23);  // up to 11 s: lines at 5 s and 10 s
    ASSERT_EQ(LogLines(first).size(), 2u);

    fs::remove(marker);
    const double removed = testNow;
    while (testNow < removed + 6.0) Frames(*host, 1);
    const size_t linesAfterSix = LogLines(first).size();
    EXPECT_LE(linesAfterSix, 3u);
    while (testNow < removed + 20.0) Frames(*host, 1);
    EXPECT_EQ(LogLines(first).size(), linesAfterSix) << "no line more than 6 s after the marker went";

    std::ofstream(marker) << "";
    const double recreated = testNow;
    const size_t linesBefore = LogLines(first).size();
    double firstNewLine = -1.0;
    while (testNow < recreated + 12.0 && firstNewLine < 0.0) {
        Frames(*host, 1);
        if (LogLines(first).size() > linesBefore) firstNewLine = testNow - kStep;
    }
    ASSERT_GE(firstNewLine, 0.0) << "logging resumed";
    EXPECT_GE(firstNewLine - recreated, 5.0);
    EXPECT_LE(firstNewLine - recreated, 8.0);
    const std::optional<PerfLine> line = ParsePerfLine(LogLines(first).back());
    ASSERT_TRUE(line.has_value());
    // The window began with the frame that found the marker, not before.
    EXPECT_DOUBLE_EQ(line->fps, kFirstFps);
}

// Clean deletes the instance's timestamp queries and forgets the pairs in flight; the log stays on and
// its figures survive. A window in which no GPU time arrived says -1.00.
TEST_F(PerfLogTest, CleanDropsTheQueriesAndAWindowWithoutGpuResultsSaysMinusOne) {
    setenv("FX_PERF", "1", 1);
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    Frames(*host, 1);
    EXPECT_GT(fxtest::LiveQueryCount(), 0) << "the first active frame times itself";

    FXBase& effect = host->Effect();
    ASSERT_EQ(effect.DeInitGL(), ffgl::kSuccess);
    EXPECT_EQ(fxtest::LiveQueryCount(), 0) << "Clean deleted every query";
    const ffgl::FFGLViewportStruct viewport{0, 0, 64, 36};
    ASSERT_EQ(effect.InitGL(&viewport), ffgl::kSuccess);

    testNow = kStart + 5.0;
    Frames(*host, 1);
    const std::vector<std::string> lines = LogLines(first);
    ASSERT_EQ(lines.size(), 1u) << "the window that began before Clean ends 5 s after it began";
    const std::optional<PerfLine> line = ParsePerfLine(lines[0]);
    ASSERT_TRUE(line.has_value()) << lines[0];
    EXPECT_EQ(line->gpu, -1.0) << lines[0];
    EXPECT_EQ(line->gpuMax, 0.0);
    EXPECT_DOUBLE_EQ(line->fps, 0.4) << "both frames, the one before Clean too";
}

struct UnwritableCase {
    const char* what;
    bool folderMissing;  // otherwise "perf.log" is a folder
};

class PerfLogUnwritable : public PerfLogTest, public ::testing::WithParamInterface<UnwritableCase> {};

// The line is dropped, the window starts again as if it had been written, the picture is drawn, and no
// folder is made.
TEST_P(PerfLogUnwritable, TheLineIsDroppedAndTheFramesGoOn) {
    const UnwritableCase& c = GetParam();
    const std::string folder = root.Path() + "/elsewhere/ZorbFX/";
    if (!c.folderMissing) fs::create_directories(folder + "perf.log");
    fx::SetDocumentsFoldersForTesting(std::vector<std::string>{folder});
    setenv("FX_PERF", "1", 1);
    auto host = MakeHost();
    ASSERT_TRUE(host->Ok());
    Frames(*host, 2 * kFramesPerWindow + 1);  // lines due at 5 s and 10 s
    EXPECT_TRUE(fxtest::IsValidPremultiplied(host->ReadOutput()));
    EXPECT_EQ(fs::exists(folder), !c.folderMissing) << "no folder is made";

    // Once the file can be written, the next line covers only the window after the last dropped one.
    if (c.folderMissing)
        fs::create_directories(folder);
    else
        fs::remove(folder + "perf.log");
    Frames(*host, kFramesPerWindow);
    const std::vector<std::string> lines = LogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    const std::optional<PerfLine> line = ParsePerfLine(lines[0]);
    ASSERT_TRUE(line.has_value()) << lines[0];
    EXPECT_DOUBLE_EQ(line->fps, kLaterFps);
}

INSTANTIATE_TEST_SUITE_P(Folders, PerfLogUnwritable,
                         ::testing::Values(UnwritableCase{"folder missing", true},
                                           UnwritableCase{"perf log is a folder", false}),
                         fxtest::CaseNameOfWhat());

// Without any documents folder FX_PERF still logs, into "perf.log" in the host's current folder.
TEST_F(PerfLogTest, WithoutDocumentsFoldersFxPerfLogsInTheCurrentFolder) {
    fx::SetDocumentsFoldersForTesting(std::vector<std::string>{});
    setenv("FX_PERF", "1", 1);
    const fs::path previous = fs::current_path();
    fs::current_path(root.Path());
    auto host = MakeHost();
    const bool ok = host->Ok();
    if (ok) Frames(*host, kFramesPerWindow + 1);
    fs::current_path(previous);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fxtest::FileLines(root.Path() + "/perf.log").size(), 1u);
}

// Two instances append their own lines to one file.
TEST_F(PerfLogTest, InstancesAppendTheirOwnLinesToOneFile) {
    setenv("FX_PERF", "1", 1);
    auto one = MakeHost();
    auto two = MakeHost();
    ASSERT_TRUE(one->Ok());
    ASSERT_TRUE(two->Ok());
    two->Resize(48, 36);
    for (int i = 0; i <= kFramesPerWindow; ++i) {
        ASSERT_EQ(one->ProcessFrame(), ffgl::kSuccess);
        ASSERT_EQ(two->ProcessFrame(), ffgl::kSuccess);
        testNow += kStep;
    }
    const std::vector<std::string> lines = LogLines(first);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<int> widths;
    for (const std::string& text : lines) {
        const std::optional<PerfLine> line = ParsePerfLine(text);
        ASSERT_TRUE(line.has_value()) << text;
        EXPECT_DOUBLE_EQ(line->fps, kFirstFps);
        widths.push_back(line->width);
    }
    EXPECT_EQ(widths, (std::vector<int>{64, 48}));
}

}  // namespace
