// fxhost render PLUGIN: frames in, frames out. Time advances 1/fps per frame from 0 and the plug-in's demo
// clock follows it, so the same command writes the same files.
#include "Commands.h"
#include "PluginLog.h"
#include "PluginSession.h"
#include "ProgressBar.h"
#include "RenderLook.h"

#include "Automation.h"
#include "DemoClip.h"
#include "FrameRenderer.h"
#include "FrameSequencePath.h"
#include "FrameSize.h"
#include "ImageIO.h"
#include "PluginLibrary.h"
#include "StillImageSource.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fxhost::cli {
namespace {

struct RenderOptions {
    std::string pluginPath;
    std::string inputPath;
    std::string demoName = "dancer";
    std::string size;
    int frames = 1;
    double fps = 30.0;
    double bpm = 120.0;
    std::vector<std::string> assignments;
    LookOptions look;
    std::string outputPath;
    std::string textureSizing = "exact";
    std::string textureFormat = "rgba32f";
};

std::unique_ptr<FrameSource> OpenSource(const RenderOptions& options, FrameSize& size) {
    if (!options.inputPath.empty()) {
        auto source = std::make_unique<StillImageSource>(ReadImage(options.inputPath));
        if (options.size.empty()) size = {source->Picture().width, source->Picture().height};
        return source;
    }
    auto clip = DemoClip::Named(options.demoName);
    if (!clip) {
        std::string names;
        for (const std::string& name : DemoClip::Names()) names += (names.empty() ? "" : ", ") + name;
        throw std::invalid_argument("unknown demo clip \"" + options.demoName + "\" (known: " + names + ")");
    }
    return clip;
}

void CheckOutputPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png") throw std::invalid_argument("--out must name a .png file, not \"" + path + "\"");
    const std::string problem = FrameSequencePath::Problem(path);
    if (!problem.empty()) throw std::invalid_argument("--out: " + problem);
}

void CreateParentDirectory(const std::string& file) {
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (parent.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        throw std::runtime_error("cannot create the output folder " + parent.string() + ": " +
                                 error.message());
}

void Render(const RenderOptions& options, const GlobalOptions& global) {
    // Checks that need neither the plug-in nor GL come first, so a typing error costs nothing.
    if (options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be positive");
    if (!(options.bpm > 0.0) || !std::isfinite(options.bpm))
        throw std::invalid_argument("--bpm must be a positive number");
    CheckOutputPath(options.outputPath);
    FrameRendererOptions rendererOptions;
    if (!ParseTextureSizing(options.textureSizing, rendererOptions.inputSizing)) {
        throw std::invalid_argument("--texture-size must be exact, pad64 or pow2");
    }
    if (!ParseTextureFormat(options.textureFormat, rendererOptions.inputFormat)) {
        throw std::invalid_argument("--texture-format must be rgba8, rgba16f or rgba32f");
    }
    FrameSize size{640, 360};
    if (!options.size.empty()) size = FrameSize::Parse(options.size);
    const std::unique_ptr<FrameSource> source = OpenSource(options, size);

    PluginSession session(rendererOptions);
    session.Open(options.pluginPath, global.quiet);
    const PluginLibrary& library = session.Library();
    const ffgl::PluginInfoStruct* info = library.Info();
    if (!info) throw std::runtime_error(options.pluginPath + ": the plug-in gives no info record");
    if (info->PluginType == ffgl::kTypeMixer)
        throw std::runtime_error("mixer plug-ins need two inputs; render feeds one");
    const bool feedsInput = info->PluginType == ffgl::kTypeEffect;
    session.Initialise(RenderLook::Constants(options.assignments));
    RenderLook look(library, options.look, options.assignments, options.frames);
    session.Instantiate(size);
    FrameRenderer& renderer = session.Renderer();
    void* instance = session.Instance();
    const bool setsTime = library.Capability(ffgl::kCapSetTime) != 0;

    const FrameSequencePath outputs(options.outputPath, options.frames);
    std::string failure = look.ApplyPreset(instance);
    if (failure.empty()) failure = session.SetParameters();
    ProgressBar progress("render", options.frames);
    const auto started = std::chrono::steady_clock::now();
    // Failures inside the loop still end the instance cleanly before they are reported.
    try {
        if (failure.empty()) failure = look.Start(instance);
        for (int frame = 0; frame < options.frames && failure.empty(); ++frame) {
            const double seconds = frame / options.fps;
            if (setsTime) library.SetTime(instance, seconds);
            const double bar = BarPhase(seconds, options.bpm);
            library.SetBeatInfo(instance, static_cast<float>(options.bpm), static_cast<float>(bar));
            failure = look.BeforeFrame(instance, frame, seconds);
            if (!failure.empty()) break;
            if (feedsInput) renderer.SetInput(source->Frame(frame, seconds, size.width, size.height));
            if (renderer.Process(library, instance) != ffgl::kSuccess) {
                failure = "frame " + std::to_string(frame) + ": the plug-in answered failure";
                break;
            }
            const std::string path = outputs.PathOf(frame);
            CreateParentDirectory(path);
            WritePng(renderer.Read(), path);
            progress.Update(frame + 1);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    progress.Finish();
    session.End();
    if (!failure.empty()) throw std::runtime_error(failure);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const std::string summary = RenderSummary(options.frames, size.ToString(), elapsed.count(),
                                              outputs.PathOf(0), outputs.PathOf(options.frames - 1));
    std::fprintf(CommandOutput(), "%s\n", summary.c_str());
}

}  // namespace

void AddRenderCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "Render frames through a plug-in into PNG files");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    auto* input = command->add_option("--input", options->inputPath, "An image fed as every frame");
    command->add_option("--demo", options->demoName, "A built-in clip: dancer or scene")
        ->capture_default_str()
        ->excludes(input);
    command->add_option("--size", options->size,
                        "Output size WxH (default 640x360, or the input image's size)");
    command->add_option("--frames", options->frames, "Number of frames")->capture_default_str();
    command->add_option("--fps", options->fps, "Frames per second of host time")->capture_default_str();
    command
        ->add_option("--bpm", options->bpm,
                     "Tempo sent as beat info; the bar phase follows host time (frame / fps), 4 beats a bar")
        ->capture_default_str();
    command->add_option("--set", options->assignments,
                        "NAME=VALUE, a number or an option's label, or NAME=A..B for a ramp over the render "
                        "(repeatable; over --preset)");
    command->add_option("--preset", options->look.presetPath,
                        "A look saved as JSON, applied before the --set values");
    command->add_option("--save-preset", options->look.savePresetPath,
                        "Save the look the render starts with (and its ramps and keyframes) as JSON");
    command->add_option(
        "--log-parameters", options->look.logPath,
        "Write a CSV of the values the plug-in reports for the automated parameters, per frame");
    command
        ->add_option("--texture-size", options->textureSizing,
                     "Input texture allocation: exact, pad64 or pow2 (padding exercises width/hardwareWidth)")
        ->capture_default_str();
    command
        ->add_option("--texture-format", options->textureFormat,
                     "Input texture format: rgba8, rgba16f or rgba32f")
        ->capture_default_str();
    command
        ->add_option("--out", options->outputPath,
                     "Output PNG; a sequence uses a %04d pattern in it or gets _0000, _0001, ... appended")
        ->required();
    command->callback([options, &global] { Render(*options, global); });
}

}  // namespace fxhost::cli
