// fxhost compare A B: the same clip and settings through two builds of a plug-in (or one build with settings
// changed for B), frame by frame, with the difference of every frame in 8-bit levels of the premultiplied
// RGBA. Exit 0 when the largest difference is within --threshold, 2 when above, 1 for errors, so that a
// script can tell "differs" from "failed".
#include "Commands.h"
#include "FrameLoop.h"
#include "PluginLog.h"
#include "ProgressBar.h"

#include "Background.h"
#include "ContactSheet.h"
#include "FrameDifference.h"
#include "FrameSize.h"
#include "ImageIO.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxhost::cli {
namespace {

namespace fs = std::filesystem;

// Kept apart from 1, the code for ordinary failures.
constexpr int kExitDiffers = 2;

// An empty `size` means the input's own size or the fallback, and an empty `outputPath` means no
// picture. `assignments` go to both sides; `assignmentsB` follow them on B only.
struct CompareOptions {
    std::string pluginA;
    std::string pluginB;
    std::string inputPath;
    std::string demoName = "dancer";
    std::string size;
    int frames = 30;
    double fps = 30.0;
    std::vector<std::string> assignments;
    std::vector<std::string> assignmentsB;
    int threshold = 0;
    std::string background = "checker";
    std::string outputPath;
};

// Checks the numbers and the picture's file name before a clip is opened or a plug-in loaded, so a
// mistyped option fails before any frame is rendered.
void Validate(const CompareOptions& options) {
    if (options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    // Written as a negation so that NaN fails as well; infinity passes the first test and is
    // caught by isfinite.
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be a positive number");
    if (options.threshold < 0 || options.threshold > 255)
        throw std::invalid_argument("--threshold must be 0 to 255 (8-bit levels)");
    if (!options.outputPath.empty()) {
        std::string extension = fs::path(options.outputPath).extension().string();
        // Lower-cased first, so that d.PNG is accepted too. The cast to unsigned char is needed
        // because tolower is undefined for negative char values.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".png")
            throw std::invalid_argument("--out must name a .png file, not \"" + options.outputPath + "\"");
    }
}

// An explicit --size wins, then the size the clip reports for itself, then 320x180. Both sides
// render at this one size, so their pixels can be compared one to one.
FrameSize OutputSize(const CompareOptions& options, const FrameSource& clip) {
    if (!options.size.empty()) return FrameSize::Parse(options.size);
    FrameSize own;
    if (clip.OwnSize(own.width, own.height)) return own;
    return {320, 180};
}

// Compares the files themselves, not the path texts, so a relative path or a link to A's file
// counts as the same. On an error, such as a missing file, this overload answers false and B is
// opened as a library of its own.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Joins the settings as NAME=VALUE with commas for B's label; no settings give an empty text.
std::string Settings(const std::vector<ParameterTable::Assignment>& assignments) {
    std::string text;
    for (const ParameterTable::Assignment& assignment : assignments)
        text += (text.empty() ? "" : ", ") + SettingText(assignment);
    return text;
}

// The frame with the largest difference so far, kept for the picture.
struct Worst {
    // -1 means no frame has been kept yet, so the first one is taken even when it shows no
    // difference.
    int frame = -1;
    FrameDifference difference;
    PremultipliedImage a, b;
};

// A | B | heat map, two lines under each, under a title with the frame and its figures.
Image DifferencePicture(const Worst& worst, const std::vector<std::string>& labelA,
                        const std::vector<std::string>& labelB, double seconds,
                        const Background& background) {
    // Both images have the same size, so A's serves for all the panels.
    const FrameSize size{worst.a.width, worst.a.height};
    ContactSheet sheet(size, 3, 3, 2);
    char title[160];
    std::snprintf(title, sizeof title, "frame %d (%.2f s): max %d, mean %.3f levels", worst.frame, seconds,
                  worst.difference.max, worst.difference.mean);
    sheet.SetTitle(title);
    sheet.Place(0, Flatten(worst.a, background), labelA);
    sheet.Place(1, Flatten(worst.b, background), labelB);
    const std::vector<std::string> heatLabel =
        worst.difference.max == 0
            ? std::vector<std::string>{"difference", "none"}
            : std::vector<std::string>{"difference",
                                       "white: " + std::to_string(worst.difference.max) + " levels"};
    // Scaled to this frame's own maximum, so colours in pictures from two runs do not stand for
    // the same number of levels; the label gives the level that white means.
    sheet.Place(2, DifferenceHeatMap(worst.a, worst.b, worst.difference.max), heatLabel);
    return sheet.Picture();
}

// Opens the clip, sets up one or two FrameLoops, renders each frame through A and then B, and
// measures the pair. Only the worst pair is kept, so memory does not grow with the frame count.
// The result is nothing thrown for "same" and a CLI::RuntimeError for "differs".
void Compare(const CompareOptions& options, const GlobalOptions& global) {
    Validate(options);
    const Background background = Background::Parse(options.background);
    const std::unique_ptr<FrameSource> clip = OpenClip(options.inputPath, options.demoName);
    const FrameSize size = OutputSize(options, *clip);

    // One file loads as one library: B is then a second instance beside A's. Two files are two libraries,
    // each in a session and context of its own, taking turns frame by frame.
    FrameLoop loopA(options.pluginA, options.assignments, size, options.fps, global.quiet);
    std::optional<FrameLoop> separateB;
    if (!SameFile(options.pluginA, options.pluginB)) {
        std::vector<std::string> assignments = options.assignments;
        // B's own settings are appended after the common ones and so are sent later, which lets
        // --set-b change a parameter that --set has already given.
        assignments.insert(assignments.end(), options.assignmentsB.begin(), options.assignmentsB.end());
        separateB.emplace(options.pluginB, assignments, size, options.fps, global.quiet);
    }
    FrameLoop& loopB = separateB ? *separateB : loopA;
    // A separate B already got these through its constructor; only a shared loop needs them passed
    // to Start.
    const std::vector<ParameterTable::Assignment> moreB =
        separateB ? std::vector<ParameterTable::Assignment>{} : loopA.Parse(options.assignmentsB);
    void* instanceA = loopA.Start();
    // With a shared loop the order of the two Start calls matters: the first takes the session's
    // own instance, the second creates another with B's extra settings.
    void* instanceB = loopB.Start(moreB);

    const std::string nameA = fs::path(options.pluginA).filename().string();
    const std::string nameB = fs::path(options.pluginB).filename().string();
    // Parsed again only for the label, through the loop that owns B's parameter table. It lists
    // just what --set-b changed.
    const std::string changedB = Settings(separateB ? loopB.Parse(options.assignmentsB) : moreB);
    std::FILE* out = CommandOutput();
    Worst worst;
    double meanSum = 0.0;
    ProgressBar progress("compare", options.frames);
    for (int frame = 0; frame < options.frames; ++frame) {
        PremultipliedImage a = loopA.Render(instanceA, *clip, frame);
        // Same clip and frame number as A, so both sides get the same picture and host time. In a
        // shared loop the second call finds the frame already uploaded.
        PremultipliedImage b = loopB.Render(instanceB, *clip, frame);
        const FrameDifference difference = FrameDifference::Measure(a, b);
        meanSum += difference.mean;
        progress.Update(frame + 1);
        std::fprintf(out, "frame %d: max %d, mean %.3f\n", frame, difference.max, difference.mean);
        // Strictly greater, so the first of equal frames is kept: maxima of 3, 7 and 7 leave frame
        // 1 as the worst.
        if (worst.frame < 0 || difference.max > worst.difference.max) {
            worst.frame = frame;
            worst.difference = difference;
            // The images can be moved from because the measuring is done and both are made anew
            // for the next frame.
            worst.a = std::move(a);
            worst.b = std::move(b);
        }
    }
    progress.Finish();
    // When A and B share a loop, this ends it and the next call returns at once.
    loopB.End();
    loopA.End();

    if (!options.outputPath.empty()) {
        const Image picture = DifferencePicture(worst, {"A: " + nameA, ""},
                                                {"B: " + nameB, changedB.empty() ? "" : "+ " + changedB},
                                                loopA.SecondsOf(worst.frame), background);
        const fs::path parent = fs::path(options.outputPath).parent_path();
        std::error_code error;
        // A failure is only stored in `error`, and WritePng is tried either way.
        if (!parent.empty()) fs::create_directories(parent, error);
        WritePng(picture, options.outputPath);
        std::fprintf(out, "wrote %s: frame %d, A | B | difference, %dx%d pixels\n",
                     options.outputPath.c_str(), worst.frame, picture.width, picture.height);
    }
    // The verdict rests on the largest difference alone: with --threshold 3, a maximum of 3 is
    // "same" and 4 "differs". The mean, an average of the frames' means, is only printed.
    const int max = worst.difference.max;
    const double mean = meanSum / options.frames;
    if (max > options.threshold) {
        std::fprintf(out, "differs: max %d > threshold %d on frame %d (mean %.3f over %d frames)\n", max,
                     options.threshold, worst.frame, mean, options.frames);
        // Flushed so that the summary line is written before the exception leaves the command.
        std::fflush(out);
        // CLI11's RuntimeError carries an exit code of its own; a plain std::runtime_error would
        // end as an ordinary failure with code 1.
        throw CLI::RuntimeError(kExitDiffers);
    }
    std::fprintf(out, "same: max %d <= threshold %d (mean %.3f over %d frames)\n", max, options.threshold,
                 mean, options.frames);
}

}  // namespace

// The options live in a shared_ptr held by the callback, because CLI11 writes to the bound fields
// and runs the callback long after this function has returned. `global` is captured by reference
// and must outlive the parsing.
void AddCompareCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<CompareOptions>();
    CLI::App* command = app.add_subcommand(
        "compare",
        "Render one clip through two builds of a plug-in (or one with other settings for B) and "
        "compare them frame by frame");
    command->footer(
        "Prints per frame \"frame N: max M, mean X\": the largest and the mean absolute difference over "
        "every "
        "channel of every pixel of the premultiplied RGBA, in 8-bit levels (0-255) as a host reading RGBA8 "
        "sees them; then one summary line. Exit status: 0 when the largest difference is at most "
        "--threshold, "
        "2 when above it, 1 for errors.\n"
        "--out writes the frame with the largest difference (the first of them) as three panels side by "
        "side: "
        "A and B over --background, and a heat map of each pixel's largest channel difference (black: none; "
        "dark red: one level; through orange and yellow to white: the frame's largest).\n"
        "A and B may be one file: B is then a second instance. --set-b changes settings for B only, so a "
        "setting can be checked with one build.\n"
        "Example: fxhost compare old/Zorb_Spotwhirl.so new/Zorb_Spotwhirl.so --set Material=Sparks --out "
        "d.png");
    AddQuietFlag(*command, global);
    command->add_option("a", options->pluginA, "Plug-in library A")->required();
    command->add_option("b", options->pluginB, "Plug-in library B (may be A's file)")->required();
    AddClipOptions(*command, options->inputPath, options->demoName);
    command->add_option("--size", options->size, "Frame size WxH (default 320x180, or the input's size)");
    command->add_option("--frames", options->frames, "Frames compared, from 0")->capture_default_str();
    command->add_option("--fps", options->fps, "Frames per second of host time")->capture_default_str();
    command->add_option("--set", options->assignments, "NAME=VALUE for both (repeatable)");
    command->add_option("--set-b", options->assignmentsB, "NAME=VALUE for B only, after --set (repeatable)");
    command->add_option("--threshold", options->threshold, "The largest difference in levels that passes")
        ->capture_default_str();
    command
        ->add_option("--background", options->background,
                     "Under A and B in the --out picture: checker, black, "
                     "white, grey or #RRGGBB")
        ->capture_default_str();
    command->add_option("--out", options->outputPath, "The difference picture, a PNG file");
    // CLI11 calls this once the command line is parsed, so the bound fields already hold the
    // user's values.
    command->callback([options, &global] { Compare(*options, global); });
}

}  // namespace fxhost::cli
