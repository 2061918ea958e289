// fxhost bench PLUGIN...: time per frame of one or more builds of an effect, each with one or more sets of
// settings, against each other and against the host's own pass-through, all in one run. Every round draws
// one frame of every runner in an order that rotates from round to round, so a machine that slows down for a
// while slows all of them alike; ratios are taken within a round and their median reported. A second
// instance of the first configuration runs as a check: its ratio to the first shows the noise. Each frame
// is timed on the CPU clock around glFinish, because GL timer queries do not include a software
// rasteriser's work. --stages then runs a separate pass per configuration with the plug-in's fenced stage
// timing, which would slow the frames it is mixed with.
#include "BenchRunners.h"
#include "BenchStages.h"
#include "Commands.h"
#include "PluginLog.h"
#include "TextTable.h"

#include "CopyPass.h"
#include "EglContext.h"
#include "FrameRenderer.h"
#include "FrameSize.h"
#include "InterleavedBench.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fxhost::cli {
namespace {

namespace fs = std::filesystem;

struct BenchOptions {
    std::vector<std::string> pluginPaths;
    std::string size = "1280x720";
    int frames = 30;
    int warmup = 3;
    double fps = 30.0;
    std::vector<std::string> assignments;  // every configuration's
    std::vector<std::string> variants;     // one set of settings each, after the --set values
    std::vector<std::string> against;      // together one more set, after the --set values
    bool stages = false;
    std::string csvPath;
};

std::string Describe(const std::vector<std::string>& settings) {
    if (settings.empty()) return "(defaults)";
    std::string text;
    for (const std::string& setting : settings) text += (text.empty() ? "" : " ") + setting;
    return text;
}

void Validate(const BenchOptions& options) {
    if (options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    if (options.warmup < 0) throw std::invalid_argument("--warmup must not be negative");
    // A zero, negative or non-finite rate would hand the plug-in times that are not a clock.
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be a positive number");
    const std::vector<std::string>& paths = options.pluginPaths;
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = i + 1; j < paths.size(); ++j) {
            std::error_code error;
            if (fs::equivalent(paths[i], paths[j], error))
                throw std::invalid_argument(paths[i] + " and " + paths[j] +
                                            " are one file: the check copy already times a build against "
                                            "itself");
        }
}

// The sets of settings: the --set values alone, then with each --variant, then with the --against values.
std::vector<std::vector<std::string>> SettingSets(const BenchOptions& options) {
    std::vector<std::vector<std::string>> sets{options.assignments};
    for (const std::string& variant : options.variants) {
        std::vector<std::string> set = options.assignments;
        for (std::string& setting : SplitSettingsList(variant)) set.push_back(std::move(setting));
        sets.push_back(std::move(set));
    }
    if (!options.against.empty()) {
        std::vector<std::string> set = options.assignments;
        set.insert(set.end(), options.against.begin(), options.against.end());
        sets.push_back(std::move(set));
    }
    return sets;
}

struct RunnerResult {
    std::string name, plugin, settings;
    double median, low, high;                 // milliseconds; low/high are the 10th and 90th percentiles
    double toFirst, toFirstLow, toFirstHigh;  // per-round ratios to the first configuration
    double toCopy;                            // median per-round ratio to the copy pass
};

std::vector<RunnerResult> Summarise(const std::vector<Runner>& runners,
                                    const std::vector<std::vector<double>>& times,
                                    const std::vector<std::string>& settings) {
    const std::vector<double>& first = times.front();
    const std::vector<double>& copy = times.back();
    std::vector<RunnerResult> results;
    for (size_t k = 0; k < runners.size(); ++k) {
        const std::vector<double> toFirst = PerRoundRatios(times[k], first);
        RunnerResult result{runners[k].name,
                            runners[k].build != nullptr ? runners[k].build->path : "",
                            settings[k],
                            Median(times[k]),
                            Percentile(times[k], 0.1),
                            Percentile(times[k], 0.9),
                            Median(toFirst),
                            Percentile(toFirst, 0.1),
                            Percentile(toFirst, 0.9),
                            Median(PerRoundRatios(times[k], copy))};
        results.push_back(result);
    }
    return results;
}

void PrintComparison(const std::vector<RunnerResult>& results, const BenchOptions& options,
                     const FrameSize& size) {
    std::FILE* out = CommandOutput();
    std::fprintf(out,
                 "bench at %s: %d rounds after %d warm-up; each round one frame of every runner, in "
                 "rotating order\n",
                 size.ToString().c_str(), options.frames, options.warmup);
    TextTable legend({"runner", "plug-in", "settings"});
    for (const RunnerResult& result : results) {
        if (result.name == "copy")
            legend.AddRow({result.name, "the host's pass-through", ""});
        else if (result.name == "check")
            legend.AddRow({result.name, result.plugin, result.settings + ", a second instance of 1"});
        else
            legend.AddRow({result.name, result.plugin, result.settings});
    }
    std::ostringstream text;
    legend.Print(text, "  ");
    text << "\n";
    TextTable table({"runner", "median ms", "p10 ms", "p90 ms", "x 1", "x 1 p10-p90", "x copy"});
    for (const RunnerResult& r : results)
        table.AddRow({r.name, FormatNumber("%.2f", r.median), FormatNumber("%.2f", r.low),
                      FormatNumber("%.2f", r.high), FormatNumber("%.3f", r.toFirst),
                      FormatNumber("%.3f", r.toFirstLow) + "-" + FormatNumber("%.3f", r.toFirstHigh),
                      FormatNumber("%.2f", r.toCopy)});
    table.Print(text, "  ");
    text << "x 1, x copy: the median over the rounds of the runner's frame time divided by 1's (the copy's)\n"
            "in the same round. check is 1 again: how far it is from 1.000 is the noise of this run.\n";
    std::fputs(text.str().c_str(), out);
}

void WriteCsv(std::ofstream& csv, const std::string& path, const std::vector<RunnerResult>& results) {
    csv << "runner,plugin,settings,median_ms,p10_ms,p90_ms,ratio_to_1,ratio_to_1_p10,ratio_to_1_p90,"
           "ratio_to_copy\n";
    for (const RunnerResult& r : results)
        csv << CsvField(r.name) << ',' << CsvField(r.plugin) << ',' << CsvField(r.settings) << ','
            << FormatNumber("%.4f", r.median) << ',' << FormatNumber("%.4f", r.low) << ','
            << FormatNumber("%.4f", r.high) << ',' << FormatNumber("%.4f", r.toFirst) << ','
            << FormatNumber("%.4f", r.toFirstLow) << ',' << FormatNumber("%.4f", r.toFirstHigh) << ','
            << FormatNumber("%.4f", r.toCopy) << '\n';
    csv.flush();
    if (!csv) throw std::runtime_error("cannot write " + path);
}

void Bench(const BenchOptions& options, const GlobalOptions& global) {
    Validate(options);
    const FrameSize size = FrameSize::Parse(options.size);
    const std::vector<std::vector<std::string>> settingSets = SettingSets(options);
    std::ofstream csv;
    if (!options.csvPath.empty()) {
        csv.open(options.csvPath);
        if (!csv) throw std::runtime_error("cannot write " + options.csvPath);
    }
    const bool namePath = options.pluginPaths.size() > 1;

    // Before loading: the plug-in reads both once. The ratio rounds are never fenced by the plug-in.
    setenv("FX_DEMO_CLOCK", "1", 0);
    unsetenv("FX_PASS_TIMES");
    std::vector<std::unique_ptr<Build>> builds;
    for (const std::string& path : options.pluginPaths) {
        builds.push_back(LoadBuild(path, path, global.quiet));
        for (size_t i = 0; i + 1 < builds.size(); ++i)
            if (builds[i]->library.SameLibraryAs(builds.back()->library))
                throw std::runtime_error(builds[i]->path + " and " + path + " loaded as one library");
    }
    std::vector<Configuration> configurations;
    for (const std::unique_ptr<Build>& build : builds)
        for (const std::vector<std::string>& settings : settingSets)
            configurations.push_back({std::to_string(configurations.size() + 1), build.get(), settings});

    // RGBA8 input and output, as hosts use.
    FrameRendererOptions rendererOptions;
    rendererOptions.inputFormat = TextureFormat::kRgba8;
    rendererOptions.outputFormat = TextureFormat::kRgba8;
    EglContext context = EglContext::Create();
    FrameRenderer renderer(rendererOptions);
    renderer.SetOutputSize(size.width, size.height);

    std::vector<Runner> runners;
    std::vector<std::string> runnerSettings;
    for (const Configuration& configuration : configurations) {
        runners.push_back(
            {configuration.name, configuration.build, MakeInstance(configuration, renderer, namePath)});
        runnerSettings.push_back(Describe(configuration.settings));
    }
    runners.push_back(
        {"check", configurations.front().build, MakeInstance(configurations.front(), renderer, namePath)});
    runnerSettings.push_back(runnerSettings.front());
    runners.push_back({"copy", nullptr, nullptr});  // last: Summarise takes the copy's times from there
    runnerSettings.emplace_back();

    const BenchPictures pictures(size, options.warmup + options.frames, options.fps);
    CopyPass copy;
    std::vector<std::vector<double>> times(runners.size());
    for (int round = 0; round < options.warmup + options.frames; ++round) {
        const double seconds = pictures.Show(round, renderer);
        for (size_t k : RoundOrder(static_cast<size_t>(round), runners.size())) {
            const double ms = TimedFrame(runners[k], seconds, renderer, copy);
            if (round >= options.warmup) times[k].push_back(ms);
        }
    }
    copy.Release();
    for (const Runner& runner : runners)
        if (runner.build != nullptr) DeleteInstance(*runner.build, runner.instance, renderer);

    const std::vector<RunnerResult> results = Summarise(runners, times, runnerSettings);
    PrintComparison(results, options, size);
    if (csv.is_open()) WriteCsv(csv, options.csvPath, results);

    if (options.stages)
        RunStageSplit(builds, configurations, pictures, options.frames, renderer, global.quiet, namePath);
    renderer.Release();
    for (const std::unique_ptr<Build>& build : builds) build->library.Deinitialise();
    // The context goes before the libraries are unloaded, as at the end of render.
    context.Destroy();
}

}  // namespace

void AddBenchCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<BenchOptions>();
    CLI::App* command =
        app.add_subcommand("bench",
                           "Time frames of one or more builds of a plug-in, each with one or more sets of "
                           "settings, against each "
                           "other and the host's pass-through, interleaved frame by frame in one run");
    command->footer(
        "Configurations are numbered from 1: each PLUGIN in turn with the --set values, then with each "
        "--variant, then with the --against values. Each gets an instance of its own; a second instance of "
        "the first (check) and the host's pass-through (copy) "
        "run with them. Each round draws one frame of every runner, the first runner rotating from round to "
        "round. Reported per runner: the median ms per frame, and the medians over the rounds of its time "
        "divided by the first configuration's (x 1) and by the copy's (x copy) in the same round. check's "
        "x 1 shows the noise of the run.\n"
        "--stages then runs each configuration alone with the plug-in's fenced stage timing "
        "(FX_PASS_TIMES=cpu, set for fresh copies of the builds) and prints ms and % of the frame per stage. "
        "FX_PASS_TIMES in fxhost's own environment is ignored.\n"
        "Example: fxhost bench old/Zorb_Spotwhirl.so new/Zorb_Spotwhirl.so --variant Studio_3D=1 --stages");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPaths, "One or more plug-in libraries (builds)")->required();
    command->add_option("--size", options->size, "Output size WxH")->capture_default_str();
    command->add_option("--frames", options->frames, "Rounds timed")->capture_default_str();
    command->add_option("--warmup", options->warmup, "Rounds run before timing starts")
        ->capture_default_str();
    command->add_option("--fps", options->fps, "Frames per second of host time")->capture_default_str();
    command->add_option("--set", options->assignments,
                        "NAME=VALUE, a number or an option's label, for every configuration (repeatable)");
    command->add_option("--variant", options->variants,
                        "\"NAME=VALUE,NAME=VALUE\": one more set of settings, after the --set values "
                        "(repeatable: one configuration per use and plug-in)");
    command->add_option("--against", options->against,
                        "NAME=VALUE (repeatable): all of them together one more set of settings, after the "
                        "--set values (e.g. --set Material=Sparks --against Material=None)");
    command->add_flag("--stages", options->stages,
                      "Then a fenced pass per configuration: ms and % of the frame per stage");
    command->add_option("--csv", options->csvPath, "Also write the per-runner figures to FILE as CSV");
    command->callback([options, &global] { Bench(*options, global); });
}

}  // namespace fxhost::cli
