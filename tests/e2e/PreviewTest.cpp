// fxhost preview as a user runs it: a window on a virtual X display (Xvfb), driven by its scripted flags.
// The output frames it saves must be the frames render writes for the same settings, a control moved on a
// given frame must change what follows, and the screenshot must show the panel beside the effect.
#include "ProcessRunner.h"
#include "TestPaths.h"

#include "Image.h"
#include "ImageIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

const std::string kFxhost = FXHOST_PATH;

std::string CleanFolder(const std::string& name) {
    const fs::path folder = fs::path(kOutputDirectory) / "preview" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

struct Difference {
    int changedPixels = 0;  // pixels where a channel differs by more than 8 of 255
    int subjectPixels = 0;  // pixels that are not transparent in either picture
    int maxDifference = 0;
};

Difference Compare(const Image& a, const Image& b) {
    Difference difference;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.Pixel(x, y);
            const uint8_t* q = b.Pixel(x, y);
            if (p[3] == 0 && q[3] == 0) continue;
            ++difference.subjectPixels;
            int largest = 0;
            for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(p[c] - q[c]));
            difference.maxDifference = std::max(difference.maxDifference, largest);
            if (largest > 8) ++difference.changedPixels;
        }
    }
    return difference;
}

ProcessResult RunFxhost(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
    arguments.insert(arguments.begin(), kFxhost);
    return RunProcess(arguments, environment);
}

// The scripted run: 20 frames of the dancer at 640x360 over black, Dot moved from 5 to 4 on frame 10 through
// the control's own path, output saved on frames 8 and 19, the window on the last frame. Its screenshot is
// the README's picture of the preview (scripts/readme-images.sh), hence the size.
TEST(PreviewTest, ScriptedRunDrawsWhatRenderDrawsAndShowsPanelAndEffect) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "the preview tests need Xvfb: " << display.Problem();
    const std::string folder = CleanFolder("scripted");
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY"}, {"DISPLAY=" + display.Display()});
    const ProcessResult preview = RunFxhost(
        {"-q", "preview", kPluginPath, "--size", "640x360", "--window", "1280x720", "--background", "black",
         "--quit-after", "20", "--at", "10:Dot=4", "--save-frame-at", "8:" + folder + "/before.png",
         "--save-frame-at", "19:" + folder + "/after.png", "--screenshot", folder + "/window.png"},
        environment);
    ASSERT_EQ(preview.exitCode, 0) << preview.output;

    // The same settings through render: the unchanged clip, and Dot=4 from the start.
    for (const auto& [name, dot] : {std::pair<std::string, std::string>{"plain", "5"}, {"dot4", "4"}}) {
        const ProcessResult render =
            RunFxhost({"-q", "render", kPluginPath, "--size", "640x360", "--frames", "20", "--set",
                       "Dot=" + dot, "--out", folder + "/" + name + "/frame.png"},
                      environment);
        ASSERT_EQ(render.exitCode, 0) << render.output;
    }
    const Image before = ReadImage(folder + "/before.png");
    const Image after = ReadImage(folder + "/after.png");
    const Image renderBefore = ReadImage(folder + "/plain/frame_0008.png");
    const Image renderAfterPlain = ReadImage(folder + "/plain/frame_0019.png");
    const Image renderAfterDot4 = ReadImage(folder + "/dot4/frame_0019.png");

    // The plug-in sees in the window's context exactly what it sees in render's headless one: the frames are
    // equal to the bit. (Dot changes only how the grid is drawn, no state carried between frames, so frame 19
    // after the change equals a render with Dot=4 throughout.)
    EXPECT_EQ(before, renderBefore);
    EXPECT_EQ(after, renderAfterDot4);
    // The change itself: on the subject, a clear share of pixels differs from the frame without it.
    const Difference changed = Compare(after, renderAfterPlain);
    EXPECT_GT(changed.subjectPixels, 500);
    EXPECT_GT(changed.changedPixels, changed.subjectPixels / 4)
        << changed.changedPixels << " of " << changed.subjectPixels << " subject pixels changed";
    EXPECT_EQ(changed.maxDifference, 255);

    const Image window = ReadImage(folder + "/window.png");
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.height, 720);
    // Right of the panel, the output over black: the background itself (pure black, unlike the window's
    // dark grey around it), and the effect's coloured dots (the dancer drawn as dots: red and orange).
    int background = 0;
    int coloured = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 420; x < window.width; ++x) {
            const uint8_t* p = window.Pixel(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++background;
            if (p[0] > p[2] + 80) ++coloured;
        }
    }
    EXPECT_GT(background, 200000) << "no black background in the output area";
    EXPECT_GT(coloured, 2000) << "no effect in the output area";
    // The panel along the left side: ImGui's dark window with light text on it.
    int dark = 0;
    int text = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < 360; ++x) {
            const uint8_t* p = window.Pixel(x, y);
            if (p[0] < 60 && p[1] < 60 && p[2] < 70) ++dark;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++text;
        }
    }
    EXPECT_GT(dark, 360 * 720 / 4) << "no panel";
    EXPECT_GT(text, 1000) << "no text in the panel";
}

// A look file and --set give the starting values, --set last: the frames are render's with both.
TEST(PreviewTest, PresetThenSetGiveTheStartingValues) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "the preview tests need Xvfb: " << display.Problem();
    const std::string folder = CleanFolder("preset");
    {
        std::ofstream look(folder + "/look.json");
        look << R"({ "plugin": { "name": "Zorb Spotwhirl" },
                     "parameters": { "Dot": 12, "Hue": 0.5, "Material": "Sparks" } })";
    }
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY"}, {"DISPLAY=" + display.Display()});
    const ProcessResult preview =
        RunFxhost({"-q", "preview", kPluginPath, "--size", "160x90", "--window", "640x360", "--preset",
                   folder + "/look.json", "--set", "Hue=0.25", "--quit-after", "3", "--save-frame-at",
                   "2:" + folder + "/preview.png"},
                  environment);
    ASSERT_EQ(preview.exitCode, 0) << preview.output;
    const ProcessResult render =
        RunFxhost({"-q", "render", kPluginPath, "--size", "160x90", "--frames", "3", "--set", "Dot=12",
                   "--set", "Material=Sparks", "--set", "Hue=0.25", "--out", folder + "/render.png"},
                  environment);
    ASSERT_EQ(render.exitCode, 0) << render.output;
    EXPECT_EQ(ReadImage(folder + "/preview.png"), ReadImage(folder + "/render_0002.png"));
}

struct BadPreviewCase {
    const char* name;
    std::vector<std::string> arguments;  // after "fxhost preview"
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const BadPreviewCase& c) {
    return out << c.name;
}

class BadPreviewTest : public ::testing::TestWithParam<BadPreviewCase> {};

// No display is given: a missing one is one case, and every other case fails before a window is needed.
TEST_P(BadPreviewTest, FailsWithOneLine) {
    const BadPreviewCase& c = GetParam();
    std::vector<std::string> arguments = {"preview"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = RunFxhost(arguments, EnvironmentWith({"DISPLAY", "WAYLAND_DISPLAY"}, {}));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPreviewTest,
    ::testing::Values(
        BadPreviewCase{
            "NoDisplay", {kPluginPath, "--quit-after", "1"}, "fxhost: error: preview needs a display: "},
        BadPreviewCase{"MissingPlugin", {"/nonexistent/plugin.so"}, "fxhost: error: "},
        BadPreviewCase{"UnknownDemo", {kPluginPath, "--demo", "nothing"}, "unknown demo clip \"nothing\""},
        BadPreviewCase{"ChangeWithoutFrame", {kPluginPath, "--at", "Dot=3"}, "--at takes FRAME:VALUE"},
        BadPreviewCase{
            "ChangeOfUnknownParameter", {kPluginPath, "--at", "3:Nope=1"}, "unknown parameter \"Nope\""},
        BadPreviewCase{"ChangeOutOfRange", {kPluginPath, "--at", "3:Dot=99"}, "Dot: "},
        BadPreviewCase{"SaveNotPng", {kPluginPath, "--save-frame-at", "3:frame.jpg"}, "must name a .png"},
        BadPreviewCase{"ScreenshotWithoutQuit",
                       {kPluginPath, "--screenshot", "s.png"},
                       "--screenshot needs --quit-after"}),
    [](const ::testing::TestParamInfo<BadPreviewCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost::test
