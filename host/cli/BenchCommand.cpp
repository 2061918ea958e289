// fxhost bench PLUGIN: time per frame of an effect against the host's own pass-through, both measured in
// the same run. Each frame is timed on the CPU clock around glFinish, because GL timer queries do not
// include a software rasteriser's work.
#include "Commands.h"
#include "PluginLog.h"
#include "PluginSession.h"

#include "CopyPass.h"
#include "DemoClip.h"
#include "FrameRenderer.h"
#include "FrameSize.h"
#include "PluginLibrary.h"

#include <GL/glew.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fxhost::cli {
namespace {

struct BenchOptions {
    std::string pluginPath;
    std::string size = "1280x720";
    int frames = 30;
    int warmup = 3;
    double fps = 30.0;
    std::vector<std::string> assignments;
    std::vector<std::string> against;  // a second instance: the --set values, then these
};

struct Summary {
    double median, low, high;  // milliseconds; low/high are the 10th and 90th percentiles
};

Summary Summarise(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double q) {
        const size_t i = static_cast<size_t>(std::lround(q * static_cast<double>(milliseconds.size() - 1)));
        return milliseconds[i];
    };
    return {at(0.5), at(0.1), at(0.9)};
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Bench(const BenchOptions& options, const GlobalOptions& global) {
    if (options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    if (options.warmup < 0) throw std::invalid_argument("--warmup must not be negative");
    // A zero, negative or non-finite rate would hand the plug-in times that are not a clock.
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be a positive number");
    const FrameSize size = FrameSize::Parse(options.size);
    // RGBA8 input and output, as hosts use.
    FrameRendererOptions rendererOptions;
    rendererOptions.inputFormat = TextureFormat::kRgba8;
    rendererOptions.outputFormat = TextureFormat::kRgba8;
    PluginSession session(rendererOptions);
    session.Open(options.pluginPath, global.quiet);
    session.Initialise(options.assignments);
    session.Instantiate(size);
    const std::string refused = session.SetParameters();
    if (!refused.empty()) throw std::runtime_error(refused);
    const PluginLibrary& library = session.Library();
    FrameRenderer& renderer = session.Renderer();
    void* instance = session.Instance();
    void* comparison =
        options.against.empty() ? nullptr : session.InstantiateAnother(session.Parse(options.against));

    // The clip's frames are made before timing starts: only the GL work is measured.
    const auto clip = DemoClip::Named("dancer");
    const int total = options.warmup + options.frames;
    std::vector<Image> pictures;
    for (int i = 0; i < std::min(total, 8); ++i)
        pictures.push_back(clip->Frame(i, i / options.fps, size.width, size.height));

    std::vector<double> effect, compared, baseline;
    CopyPass copy;
    std::string failure;
    // One instance's frame, timed.
    const auto timedFrame = [&](void* which, double seconds) {
        library.SetTime(which, seconds);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        if (renderer.Process(library, which) != ffgl::kSuccess) failure = "the plug-in answered failure";
        glFinish();
        return Milliseconds(start);
    };
    for (int frame = 0; frame < total && failure.empty(); ++frame) {
        const double seconds = frame / options.fps;
        renderer.SetInput(pictures[static_cast<size_t>(frame) % pictures.size()]);
        const double effectMs = timedFrame(instance, seconds);
        const double comparedMs = comparison != nullptr ? timedFrame(comparison, seconds) : 0.0;

        renderer.BindHostState();
        const ffgl::FFGLTextureStruct input = renderer.InputTexture();
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        copy.Draw(input.Handle, static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                  static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
        glFinish();
        const double baselineMs = Milliseconds(start);
        if (frame >= options.warmup) {
            effect.push_back(effectMs);
            compared.push_back(comparedMs);
            baseline.push_back(baselineMs);
        }
    }
    copy.Release();
    if (comparison != nullptr) {
        renderer.BindHostState();
        library.Deinstantiate(comparison);
    }
    session.End();
    if (!failure.empty()) throw std::runtime_error(failure);

    const Summary e = Summarise(effect);
    const Summary b = Summarise(baseline);
    std::fprintf(CommandOutput(), "bench %s at %s, %d frames after %d warm-up\n", options.pluginPath.c_str(),
                 size.ToString().c_str(), options.frames, options.warmup);
    std::fprintf(CommandOutput(), "  effect        median %8.2f ms   p10 %8.2f   p90 %8.2f\n", e.median,
                 e.low, e.high);
    std::fprintf(CommandOutput(), "  pass-through  median %8.2f ms   p10 %8.2f   p90 %8.2f\n", b.median,
                 b.low, b.high);
    std::fprintf(CommandOutput(), "  ratio (effect / pass-through, medians) %.1f\n",
                 b.median > 0 ? e.median / b.median : 0.0);
    if (comparison != nullptr) {
        const Summary c = Summarise(compared);
        std::string settings;
        for (const std::string& text : options.against) settings += " " + text;
        std::fprintf(CommandOutput(), "  against%s\n", settings.c_str());
        std::fprintf(CommandOutput(), "  compared      median %8.2f ms   p10 %8.2f   p90 %8.2f\n", c.median,
                     c.low, c.high);
        std::fprintf(CommandOutput(),
                     "  ratio (effect / compared, medians) %.2f; (compared / pass-through) %.1f\n",
                     c.median > 0 ? e.median / c.median : 0.0, b.median > 0 ? c.median / b.median : 0.0);
    }
}

}  // namespace

void AddBenchCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<BenchOptions>();
    CLI::App* command = app.add_subcommand(
        "bench", "Time frames of a plug-in against the host's pass-through in the same run");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    command->add_option("--size", options->size, "Output size WxH")->capture_default_str();
    command->add_option("--frames", options->frames, "Frames timed")->capture_default_str();
    command->add_option("--warmup", options->warmup, "Frames run before timing starts")
        ->capture_default_str();
    command->add_option("--fps", options->fps, "Frames per second of host time")->capture_default_str();
    command->add_option("--set", options->assignments,
                        "NAME=VALUE, a number or an option's label (repeatable)");
    command->add_option(
        "--against", options->against,
        "NAME=VALUE (repeatable): also time a second instance with the --set values and these, "
        "in the same run (e.g. --set Material=Sparks --against Material=None)");
    command->callback([options, &global] { Bench(*options, global); });
}

}  // namespace fxhost::cli
