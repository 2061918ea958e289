// fxhost render PLUGIN: frames in, frames out. Time advances 1/fps per frame from 0 and the plug-in's demo
// clock follows it, so the same command writes the same files.
#include "Commands.h"
#include "PluginLog.h"
#include "PluginSession.h"
#include "ProgressBar.h"
#include "RenderLook.h"

#include "Automation.h"
#include "Background.h"
#include "FrameRenderer.h"
#include "FrameSink.h"
#include "FrameSize.h"
#include "ImageIO.h"
#include "InputClip.h"
#include "PluginLibrary.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fxhost::cli {
namespace {

// The defaults here are also the ones the command line shows. A typed value can equal a default,
// so the two Given flags record whether --frames and --fps were there at all; OpenSource relies on
// them to decide what a video input may replace.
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
    std::string background = "black";
    bool framesGiven = false;  // otherwise a video input's own length and rate
    bool fpsGiven = false;
    std::string textureSizing = "exact";
    std::string textureFormat = "rgba32f";
};

// How many frames, at what rate: from the command line, or for a video input from the video.
struct Timing {
    int frames = 1;
    double fps = 30.0;
    std::string rate;  // exact for the output file: "30000/1001"
};

// The rate for a video file: whole numbers as they are, the NTSC family typed as 29.97 or 23.976 as the
// exact 30000/1001 and 24000/1001, anything else as FFmpeg rounds it (2997/100 and the like).
std::string RateText(double fps) {
    // 29.97 * 1.001 is 29.99997, within 1e-3 of 30, so the answer is 30000/1001; 23.976 leads to
    // 24000/1001 the same way. 12.5 * 1.001 is 12.5125, far from a whole number, and falls through
    // to plain text. Whole rates such as 25 are kept out by the first test.
    const double ntsc = std::round(fps * 1.001);
    if (fps != std::round(fps) && std::abs(fps * 1.001 - ntsc) < 1e-3)
        return std::to_string(static_cast<long>(ntsc) * 1000) + "/1001";
    // The g format drops trailing zeros, so 30.0 becomes "30" and 12.5 stays "12.5".
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", fps);
    return text;
}

// Opens the input and lets it fill in what the command line left open. size and timing come in
// holding the command line's values or the defaults, and are changed only where the clip has
// something of its own to offer, so a caller can use both afterwards without asking where they
// came from.
std::unique_ptr<FrameSource> OpenSource(const RenderOptions& options, FrameSize& size, Timing& timing) {
    InputClip clip = OpenInputClip(options.inputPath, options.demoName);
    int width = 0;
    int height = 0;
    // The clip is asked for its size only when --size is absent. A clip without a size of its own
    // leaves the caller's default in place.
    if (options.size.empty() && clip.source->OwnSize(width, height)) {
        // The limit is tested here because the size is built straight from the two numbers and
        // does not pass through FrameSize::Parse.
        if (width > FrameSize::kMaxExtent || height > FrameSize::kMaxExtent)
            throw std::invalid_argument(options.inputPath + " is larger than " +
                                        std::to_string(FrameSize::kMaxExtent) + " pixels: give --size");
        size = {width, height};
    }
    // A clip with no frame count leaves the timing alone, so the command line's frames and rate
    // stand.
    if (clip.frameCount > 0) {
        // The number and its exact text are replaced together: fps drives host time while rate
        // goes to the output, and the two must describe the same speed. With --fps typed and
        // --frames not, the clip's frame count is still taken, so the same frames play at another
        // speed.
        if (!options.fpsGiven) {
            timing.fps = clip.framesPerSecond;
            timing.rate = clip.frameRate;
        }
        if (!options.framesGiven) timing.frames = clip.frameCount;
    }
    return std::move(clip.source);
}

// Runs the whole render: check the options, open the clip, load the plug-in, settle the look, open
// the output, then loop over the frames. A refusal by the plug-in travels as text in failure,
// other errors as exceptions; both kinds raised during the loop end up in failure, so one clean-up
// path serves them.
void Render(const RenderOptions& options, const GlobalOptions& global) {
    // Checks that need neither the plug-in nor GL come first, so a typing error costs nothing.
    if (options.frames < 1) throw std::invalid_argument("--frames must be at least 1");
    // Written as a negated comparison so that NaN, which compares false with everything, is turned
    // down as well; isfinite then catches infinity.
    if (!(options.fps > 0.0) || !std::isfinite(options.fps))
        throw std::invalid_argument("--fps must be positive");
    if (!(options.bpm > 0.0) || !std::isfinite(options.bpm))
        throw std::invalid_argument("--bpm must be a positive number");
    FrameSink::CheckPath(options.outputPath);
    Background background;
    try {
        background = Background::Parse(options.background);
    } catch (const std::invalid_argument& error) {
        // Thrown again with the option's name in front, so the message tells which argument was
        // wrong.
        throw std::invalid_argument(std::string("--background: ") + error.what());
    }
    FrameRendererOptions rendererOptions;
    if (!ParseTextureSizing(options.textureSizing, rendererOptions.inputSizing)) {
        throw std::invalid_argument("--texture-size must be exact, pad64 or pow2");
    }
    if (!ParseTextureFormat(options.textureFormat, rendererOptions.inputFormat)) {
        throw std::invalid_argument("--texture-format must be rgba8, rgba16f or rgba32f");
    }
    // The size is settled in three steps: this default, then --size, then in OpenSource the clip's
    // own size if --size was absent.
    FrameSize size{640, 360};
    if (!options.size.empty()) size = FrameSize::Parse(options.size);
    Timing timing{options.frames, options.fps, RateText(options.fps)};
    // This has to come before the look and the instance are made, because it may still change the
    // size and the number of frames they are given.
    const std::unique_ptr<FrameSource> source = OpenSource(options, size, timing);

    PluginSession session(rendererOptions);
    session.Open(options.pluginPath, global.quiet);
    const PluginLibrary& library = session.Library();
    const ffgl::PluginInfoStruct* info = library.Info();
    if (!info) throw std::runtime_error(options.pluginPath + ": the plug-in gives no info record");
    if (info->PluginType == ffgl::kTypeMixer)
        throw std::runtime_error("mixer plug-ins need two inputs; render feeds one");
    // Other kinds of plug-in that get this far are run without a picture; the clip then only lends
    // its size and timing.
    const bool feedsInput = info->PluginType == ffgl::kTypeEffect;
    // Ramps are held back from the session and go to the look below, which needs the final frame
    // count to stretch them over the render.
    session.Initialise(RenderLook::Constants(options.assignments));
    RenderLook look(library, options.look, options.assignments, timing.frames);
    session.Instantiate(size);
    FrameRenderer& renderer = session.Renderer();
    void* instance = session.Instance();
    const bool setsTime = library.Capability(ffgl::kCapSetTime) != 0;

    // Opened only after the plug-in's kind has been checked and the instance made, so a plug-in
    // turned down above leaves no output begun.
    const std::unique_ptr<FrameSink> sink =
        FrameSink::Open(options.outputPath,
                        FrameSinkSettings{size.width, size.height, timing.frames, timing.rate, background});
    // The order decides who wins: the preset goes first, so the --set constants sent by
    // SetParameters replace its values. From here each step runs only while failure is empty.
    std::string failure = look.ApplyPreset(instance);
    if (failure.empty()) failure = session.SetParameters();
    ProgressBar progress("render", timing.frames);
    const auto started = std::chrono::steady_clock::now();
    // Failures inside the loop still end the instance cleanly before they are reported.
    try {
        if (failure.empty()) failure = look.Start(instance);
        for (int frame = 0; frame < timing.frames && failure.empty(); ++frame) {
            // Worked out from the frame number and not summed up, so no rounding error builds over
            // a long render: frame 45 at 30 fps is 1.5 s.
            const double seconds = frame / timing.fps;
            if (setsTime) library.SetTime(instance, seconds);
            const double bar = BarPhase(seconds, options.bpm);
            library.SetBeatInfo(instance, static_cast<float>(options.bpm), static_cast<float>(bar));
            // Automated values go out after the time and beat and before the input and Process, so
            // the frame is drawn with its own values.
            failure = look.BeforeFrame(instance, frame, seconds);
            if (!failure.empty()) break;
            if (feedsInput) renderer.SetInput(source->Frame(frame, seconds, size.width, size.height));
            if (renderer.Process(library, instance) != ffgl::kSuccess) {
                failure = "frame " + std::to_string(frame) + ": the plug-in answered failure";
                break;
            }
            sink->Write(frame, renderer.ReadPremultiplied());
            progress.Update(frame + 1);
        }
        // Finishing inside the try means an exception while completing the output is handled like
        // a failed frame, with the output abandoned.
        if (failure.empty()) sink->Finish();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Ends the bar's line now, so that the error or the summary starts on a line of its own.
    progress.Finish();
    session.End();
    if (!failure.empty()) {
        // The output is given up only after the session has ended, and the throw comes last, so
        // neither clean-up step is skipped.
        sink->Abandon();
        throw std::runtime_error(failure);
    }
    // The time covers the look's start, all frames, finishing the output and ending the session,
    // so the rate in the summary can be lower than the one the bar showed.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const std::string summary =
        RenderSummary(timing.frames, size.ToString(), elapsed.count(), sink->Summary());
    std::fprintf(CommandOutput(), "%s\n", summary.c_str());
}

}  // namespace

// Binds the options to the parser and renders from the callback. The callback runs after this
// function has returned, so it holds a share of the options to keep the bound fields alive; global
// is held by reference and must outlive the parse.
void AddRenderCommand(CLI::App& app, GlobalOptions& global) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command =
        app.add_subcommand("render", "Render frames through a plug-in into PNG files or a video file");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    AddClipOptions(*command, options->inputPath, options->demoName);
    command->add_option("--size", options->size, "Output size WxH (default 640x360, or the input's size)");
    command->add_option("--frames", options->frames,
                        "Number of frames (default 1, or all of a video input's)");
    command->add_option(
        "--fps", options->fps,
        "Frames per second of host time and of a video output (default 30, or a video input's)");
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
        ->add_option(
            "--out", options->outputPath,
            "Output: .png (a sequence uses a %04d pattern in it or gets _0000, _0001, ... appended), "
            ".mp4 (H.264), .mov (ProRes 4444 with alpha) or .mkv (FFV1, lossless)")
        ->required();
    command
        ->add_option("--background", options->background,
                     "What an .mp4 shows under transparency: checker, black, white, grey or #RRGGBB")
        ->capture_default_str();
    command->callback([options, &global, command] {
        // The counts are known only once parsing is done, so the flags are set here and not when
        // the options are added.
        options->framesGiven = command->count("--frames") > 0;
        options->fpsGiven = command->count("--fps") > 0;
        Render(*options, global);
    });
}

}  // namespace fxhost::cli
