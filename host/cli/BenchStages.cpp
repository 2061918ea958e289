/*
 * Measures how each configuration's frame time divides among the plug-in's stages and prints one
 * table for all of them. RunStageSplit loads a private copy of every build with the timing
 * variable set, then runs its configurations one after another through RunFencedPass. That pass
 * renders frames while standard error is captured, parses the plug-in's stage lines and averages
 * them into a StageSplit. PrintStages lines the splits up by stage label. A pass with the wrong
 * number of lines still gets its columns, with dashes and a reason under the table.
 */
#include "BenchStages.h"

#include "PluginLog.h"
#include "StandardErrorCapture.h"
#include "TextTable.h"

#include "InterleavedBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fxhost::cli {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder for copies of the builds, removed with them.
class CopyFolder {
public:
    CopyFolder() {
        std::string pattern = (fs::temp_directory_path() / "fxhost-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after
        // this call.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    // Not copyable, since two owners would both remove the folder.
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;
    ~CopyFolder() {
        std::error_code error;
        // The error_code overload reports a failed removal through `error`, so the destructor does
        // not throw for it.
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// One configuration's fenced stage pass: the stages' averages from the plug-in's lines and the frame as the
// host timed it, or why there are none.
struct StageSplit {
    std::string name;
    // Empty when the pass gave no usable lines; `missing` then holds the reason and frameMs stays
    // 0.
    std::optional<StageTimes> stages;
    double frameMs = 0.0;
    std::string missing;
};

// Frames before the averages count: the plug-in prints one line per kPassTimingInterval Render calls of
// its library, so whole lines are dropped.
constexpr int kFencedWarmup = kPassTimingInterval;

// Runs one configuration alone on its own instance. `configuration.build` must be a copy loaded
// with the variable set, or no stage lines appear and the split comes back with only `missing`
// filled.
StageSplit RunFencedPass(const Configuration& configuration, const BenchPictures& pictures, int frames,
                         FrameRenderer& renderer, bool namePath) {
    StageSplit split{configuration.name, std::nullopt, 0.0, ""};
    void* instance = MakeInstance(configuration, renderer, namePath);
    const Runner runner{configuration.name, configuration.build, instance};
    // TimedFrame asks for a copy pass but draws with it only when the runner has no build, which
    // is not the case here.
    CopyPass unused;
    std::vector<double> times;
    std::string printed;
    {
        StandardErrorCapture capture;
        for (int frame = 0; frame < kFencedWarmup + frames; ++frame) {
            // Show runs while the arguments are evaluated, so the upload comes before TimedFrame's
            // first glFinish and stays out of the time.
            const double ms = TimedFrame(runner, pictures.Show(frame, renderer), renderer, unused);
            if (frame >= kFencedWarmup) times.push_back(ms);
        }
        printed = capture.Finish();
    }
    DeleteInstance(*configuration.build, instance, renderer);

    std::vector<StageTimes> lines;
    std::istringstream text(printed);
    for (std::string line; std::getline(text, line);) {
        if (std::optional<StageTimes> parsed = ParseFencedStageLine(line))
            lines.push_back(*parsed);
        else
            std::fprintf(stderr, "%s\n", line.c_str());  // the plug-in's other words, as they would have come
    }
    // One line is due per interval, the warm-up's included: a pass of two intervals after the
    // warm-up must give 3 lines. Another count would mean the averages no longer match the frames
    // timed here, so the split is given up.
    const size_t expected = static_cast<size_t>((kFencedWarmup + frames) / kPassTimingInterval);
    if (lines.size() != expected) {
        split.missing = lines.empty() ? "no fenced stage lines: a build without FX_PASS_TIMES=cpu?"
                                      : "an unexpected count of fenced stage lines";
        return split;
    }
    // Copied for its labels; the loop below replaces every one of its times.
    StageTimes average = lines.back();
    for (size_t i = 0; i < average.milliseconds.size(); ++i) {
        double sum = 0.0;
        for (size_t line = 1; line < lines.size(); ++line)
            sum += i < lines[line].milliseconds.size() ? lines[line].milliseconds[i] : 0.0;
        average.milliseconds[i] = sum / static_cast<double>(lines.size() - 1);
    }
    double frameSum = 0.0;
    for (double ms : times) frameSum += ms;
    split.frameMs = frameSum / static_cast<double>(times.size());
    split.stages = average;
    return split;
}

void PrintStages(const std::vector<StageSplit>& splits, int frames) {
    std::FILE* out = CommandOutput();
    std::fprintf(
        out,
        "\nstages: a separate pass per configuration, %d frames after %d warm-up, with FX_PASS_TIMES=cpu\n"
        "(glFinish and the CPU clock at every stage boundary: these frames are slower than the ones "
        "above)\n",
        frames, kFencedWarmup);
    // The union of the stage labels in order of first appearance, so builds with different stages
    // can share one table.
    std::vector<std::string> labels;
    for (const StageSplit& split : splits)
        if (split.stages)
            for (const std::string& label : split.stages->labels)
                if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    std::vector<std::string> header{"stage"};
    for (const StageSplit& split : splits) {
        header.push_back(split.name + " ms");
        header.push_back(split.name + " %");
    }
    TextTable table(header);
    // A stage this configuration lacks counts as 0 ms, while a configuration without any stage
    // data shows dashes. Call it only when `split.stages` is set.
    const auto stageMs = [](const StageSplit& split, const std::string& label) {
        const std::vector<std::string>& names = split.stages->labels;
        const auto at = std::find(names.begin(), names.end(), label);
        return at == names.end() ? 0.0 : split.stages->milliseconds[static_cast<size_t>(at - names.begin())];
    };
    // A frame time of 0 gives a dash instead of a division by zero.
    const auto percent = [](double part, double whole) {
        return whole > 0.0 ? FormatNumber("%.1f%%", 100.0 * part / whole) : std::string("-");
    };
    for (const std::string& label : labels) {
        std::vector<std::string> row{label};
        for (const StageSplit& split : splits) {
            if (!split.stages) {
                row.insert(row.end(), {"-", "-"});
                continue;
            }
            const double ms = stageMs(split, label);
            row.push_back(FormatNumber("%.3f", ms));
            row.push_back(percent(ms, split.frameMs));
        }
        table.AddRow(row);
    }
    std::vector<std::string> other{"other"}, frame{"frame"};
    for (const StageSplit& split : splits) {
        if (!split.stages) {
            other.insert(other.end(), {"-", "-"});
            frame.insert(frame.end(), {"-", "-"});
            continue;
        }
        double staged = 0.0;
        for (double ms : split.stages->milliseconds) staged += ms;
        // For a 4.0 ms frame with stages of 1.5 and 2.0 ms, this row shows 0.500 ms and 12.5%.
        other.push_back(FormatNumber("%.3f", split.frameMs - staged));
        other.push_back(percent(split.frameMs - staged, split.frameMs));
        frame.push_back(FormatNumber("%.3f", split.frameMs));
        frame.push_back("100%");
    }
    table.AddRow(other);
    table.AddRow(frame);
    std::ostringstream text;
    table.Print(text, "  ");
    text << "other: the frame as fxhost timed it less the stages (Render outside them, the host's clear).\n";
    for (const StageSplit& split : splits)
        if (!split.stages) text << split.name << ": " << split.missing << "\n";
    std::fputs(text.str().c_str(), out);
}

}  // namespace

void RunStageSplit(const std::vector<std::unique_ptr<Build>>& builds,
                   const std::vector<Configuration>& configurations, const BenchPictures& pictures,
                   int frames, FrameRenderer& renderer, bool quiet, bool namePath) {
    // Fresh copies of the builds, loaded with the variable set: the builds' own libraries read it unset,
    // and the loader would hand them out again for their own files.
    const CopyFolder folder;
    // Whole intervals matter between passes too: the plug-in counts Render calls per library, so a
    // leftover from one configuration would shift the lines of the next one on the same build.
    const int passFrames = FencedPassFrames(frames);
    // Declared after `folder` and so destroyed before it: the Build objects are gone when their
    // files are removed.
    std::vector<std::unique_ptr<Build>> fencedBuilds;
    std::vector<StageSplit> splits;
    for (size_t b = 0; b < builds.size(); ++b) {
        // The number keeps builds with equal file names apart: old/X.so and new/X.so become 1-X.so
        // and 2-X.so.
        const fs::path copyPath =
            folder.Path() / (std::to_string(b + 1) + "-" + fs::path(builds[b]->path).filename().string());
        fs::copy_file(builds[b]->path, copyPath);
        setenv("FX_PASS_TIMES", "cpu", 1);
        // The original path goes along for error messages, while the library is loaded from the
        // copy.
        fencedBuilds.push_back(LoadBuild(builds[b]->path, copyPath.string(), quiet));
        // Cleared at once, so that libraries loaded later do not find the variable set.
        unsetenv("FX_PASS_TIMES");
        // Taken by value, because the build pointer is redirected to the fenced copy and the
        // caller's configuration must keep its own.
        for (Configuration configuration : configurations) {
            if (configuration.build != builds[b].get()) continue;
            configuration.build = fencedBuilds.back().get();
            splits.push_back(RunFencedPass(configuration, pictures, passFrames, renderer, namePath));
        }
    }
    PrintStages(splits, passFrames);
    renderer.BindHostState();
    for (const std::unique_ptr<Build>& build : fencedBuilds) build->library.Deinitialise();
}

}  // namespace fxhost::cli
