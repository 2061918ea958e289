// fxhost preview PLUGIN: a window that plays a clip through the effect in a loop, with a control for every
// parameter. The plug-in draws into the host framebuffer exactly as in render, in the window's own context;
// the output view and Dear ImGui draw after it. With --quit-after the run is scripted: time advances 1/fps
// per frame and changes, saves and the screenshot happen on given frames, so it repeats like a render.
#include "Commands.h"
#include "PluginLog.h"
#include "PluginSession.h"

#include "Background.h"
#include "FrameRenderer.h"
#include "FrameSize.h"
#include "ImageIO.h"
#include "InputClip.h"
#include "PluginLibrary.h"
#include "Preset.h"
#include "preview/ControlPanel.h"
#include "preview/HostGlState.h"
#include "preview/OutputView.h"
#include "preview/ParameterControls.h"
#include "preview/Playback.h"
#include "preview/PreviewScript.h"
#include "preview/PreviewWindow.h"

#include <GL/glew.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fxhost::cli {
namespace {

using preview::ControlPanel;
using preview::PanelState;
using preview::ParameterControls;
using preview::Playback;
using preview::PreviewScript;
using preview::PreviewWindow;

// The command line as typed. Sizes, the background and the frame actions stay text until
// CheckOptions parses them, and NAME=VALUE texts until the plug-in's parameters are known. A
// `quitAfter` of 0 means an interactive run.
struct PreviewOptions {
    std::string pluginPath;
    std::string inputPath;
    std::string demoName = "dancer";
    std::string size;
    std::string window = "1280x720";
    double fps = 30.0;
    double bpm = 120.0;
    std::vector<std::string> assignments;
    std::string presetPath;
    std::string background = "checker";
    int quitAfter = 0;
    std::vector<std::string> changes;
    std::vector<std::string> frameSaves;
    std::string screenshotPath;
};

// What feeds the plug-in. `size` becomes the input's own when no --size was given.
std::unique_ptr<FrameSource> OpenSource(const PreviewOptions& options, FrameSize& size,
                                        std::string& description) {
    InputClip clip = OpenInputClip(options.inputPath, options.demoName);
    FrameSize own;
    // An explicit --size wins. Without one, a source that has no size of its own leaves `size` at
    // the caller's default of 640x360.
    if (options.size.empty() && clip.source->OwnSize(own.width, own.height)) {
        // Either side alone is enough to refuse the input; with --size given this check is not
        // reached, as the frames are then asked for at that size.
        if (own.width > FrameSize::kMaxExtent || own.height > FrameSize::kMaxExtent)
            throw std::invalid_argument(options.inputPath + " is larger than " +
                                        std::to_string(FrameSize::kMaxExtent) + " pixels: give --size");
        size = own;
    }
    description = clip.description;
    // A member of a local is not moved implicitly on return, and a unique_ptr cannot be copied,
    // hence the explicit move.
    return std::move(clip.source);
}

// Compares the extension without regard to case: "shot.PNG" passes, while "shot" has an empty
// extension and throws. `flag` only serves to name the option in the message.
void CheckPngPath(const std::string& flag, const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        throw std::invalid_argument(flag + " must name a .png file, not \"" + path + "\"");
}

// Makes missing directories first: "out/a/b.png" creates out/a, while "b.png" has no parent and
// skips the step. The error code form does not throw, so a failure to create them leaves it to
// WritePng to try the path.
void WriteImageFile(const Image& image, const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    WritePng(image, path);
}

// Each change checked against the plug-in before the window opens, so a typing error costs no window.
struct ParsedChange {
    int frame;
    ParameterTable::Assignment assignment;
};

// Holds the state of one preview. Run leads: it checks the options, opens the plug-in and the
// window, then loops, calling DrawPluginFrame when a new picture is needed and SaveRequested after
// it. `panel_` carries requests from the control panel to those two and their results back. The
// options are held by reference and must outlive the object. `controls_` is built from
// `displayTable_`, which is declared earlier and so destroyed later.
class PreviewRun {
public:
    PreviewRun(const PreviewOptions& options, const GlobalOptions& global)
        : options_(options), global_(global) {}
    void Run();

private:
    void CheckOptions();
    void DrawPluginFrame();
    void SaveRequested();

    const PreviewOptions& options_;
    const GlobalOptions& global_;
    PreviewScript script_;
    FrameSize size_{640, 360};
    FrameSize windowSize_{1280, 720};
    Background background_;
    std::unique_ptr<FrameSource> source_;
    PluginSession session_{FrameRendererOptions{}};
    ParameterTable displayTable_;
    std::unique_ptr<ParameterControls> controls_;
    std::unique_ptr<Playback> playback_;
    PanelState panel_;
    // A ring of the latest plug-in times; `recentCount_` counts all frames drawn, not the slots in
    // use.
    std::array<double, 31> recentMilliseconds_{};
    size_t recentCount_ = 0;
    bool feedsInput_ = true;
    bool setsTime_ = false;
};

void PreviewRun::CheckOptions() {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too; isfinite then catches infinity.
    if (!(options_.fps > 0.0) || !std::isfinite(options_.fps))
        throw std::invalid_argument("--fps must be positive");
    if (!(options_.bpm > 0.0) || !std::isfinite(options_.bpm))
        throw std::invalid_argument("--bpm must be a positive number");
    if (options_.quitAfter < 0) throw std::invalid_argument("--quit-after must be at least 1");
    if (!options_.screenshotPath.empty()) {
        // The screenshot is taken on the last frame of a scripted run, and without --quit-after
        // there is no such frame.
        if (options_.quitAfter == 0) throw std::invalid_argument("--screenshot needs --quit-after");
        CheckPngPath("--screenshot", options_.screenshotPath);
    }
    // Only the frame number is split off here. The NAME=VALUE part needs the plug-in's parameters,
    // so Run parses it once the plug-in is initialised.
    for (const std::string& text : options_.changes)
        script_.AddChange(preview::ParseFrameAction("--at", text));
    for (const std::string& text : options_.frameSaves) {
        preview::FrameAction save = preview::ParseFrameAction("--save-frame-at", text);
        // The path is checked before the action is moved into the script, after which `save` no
        // longer holds it.
        CheckPngPath("--save-frame-at", save.text);
        script_.AddSave(std::move(save));
    }
    if (!options_.size.empty()) size_ = FrameSize::Parse(options_.size);
    windowSize_ = FrameSize::Parse(options_.window);
    background_ = Background::Parse(options_.background);
}

// Draws the playback's current frame through the plug-in. Automation, time, beat and input are all
// sent before Process, so the picture reflects this frame's values. Run must have bound the host's
// state first. It throws when the plug-in answers failure, which ends the preview.
void PreviewRun::DrawPluginFrame() {
    const PluginLibrary& library = session_.Library();
    FrameRenderer& renderer = session_.Renderer();
    void* instance = session_.Instance();
    const int frame = playback_->Frame();
    const double seconds = playback_->Seconds();
    controls_->ApplyAutomation(frame);
    if (setsTime_) library.SetTime(instance, seconds);
    // Position within a four-beat bar, from 0 up to but not including 1. At 120 bpm and 3 seconds:
    // 3 * 120 / 60 = 6 beats, 6 / 4 = 1.5 bars, and fmod leaves 0.5, the middle of the second bar.
    const double bar = std::fmod(seconds * options_.bpm / 60.0 / 4.0, 1.0);
    library.SetBeatInfo(instance, static_cast<float>(options_.bpm), static_cast<float>(bar));
    // The clip is asked for at the output size, so input and output match. A source plug-in gets
    // no input.
    if (feedsInput_) renderer.SetInput(source_->Frame(frame, seconds, size_.width, size_.height));
    // The clock starts after the clip's frame has been fetched and handed over, so decoding it on
    // the CPU does not count as plug-in time.
    const auto start = std::chrono::steady_clock::now();
    const ffgl::FFResult result = renderer.Process(library, instance);
    // llvmpipe draws when the work is flushed; the plug-in's time includes it.
    glFinish();
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result != ffgl::kSuccess)
        throw std::runtime_error("frame " + std::to_string(frame) + ": the plug-in answered failure");
    // The median of the last frames: a shader compiled on one frame does not linger in the figure.
    recentMilliseconds_[recentCount_++ % recentMilliseconds_.size()] = milliseconds;
    // Copies only the slots written so far: three values after three frames, all 31 from the 31st
    // on. Unused zeros would pull the median down. The copy is needed because nth_element reorders
    // what it works on, and the ring's order decides which value is overwritten next.
    std::vector<double> recent(
        recentMilliseconds_.begin(),
        recentMilliseconds_.begin() + std::min(recentCount_, recentMilliseconds_.size()));
    std::nth_element(recent.begin(), recent.begin() + recent.size() / 2, recent.end());
    // With 31 values this is index 15, the true middle; with an even number it is the upper of the
    // two middle ones.
    panel_.pluginMilliseconds = recent[recent.size() / 2];
    controls_->FinishFrame();
    // The answer is dropped. A change flagged during the draw would otherwise reach Run's next
    // TakeChanged and cause another draw with no frame due.
    controls_->TakeChanged();
}

// Carries out the panel's save buttons. Run calls it after any drawing, so the file holds the
// picture of this window frame.
void PreviewRun::SaveRequested() {
    try {
        if (panel_.saveFrameRequested) {
            WriteImageFile(session_.Renderer().Read(), panel_.framePath);
            panel_.status = "saved " + panel_.framePath;
            // Reached only after a successful write, so a failed save keeps its file name for the
            // next try. The status line above has to be set first, as it names the path just
            // written.
            panel_.framePath = preview::NextNumberedPath(panel_.framePath);
        }
        if (panel_.saveLookRequested) {
            // Saves the controls' present values and their automation, not the --set texts the run
            // began with.
            WritePreset(panel_.lookPath, session_.Library(), session_.Parameters(), controls_->Values(),
                        controls_->Automation());
            panel_.status = "saved " + panel_.lookPath;
        }
    } catch (const std::exception& error) {
        // A file that cannot be written is said in the panel; the preview goes on.
        panel_.status = error.what();
    }
    // Cleared after a failure as well, otherwise the same save would be tried again on each window
    // frame.
    panel_.saveFrameRequested = panel_.saveLookRequested = false;
}

// Runs the preview from checks to clean-up. What can be refused without a window is refused first:
// options, clip, plug-in type, --set values, scripted changes and the preset. After that the
// window opens, its context receives the instance, and the loop runs inside a try block so that an
// error there still passes through the shutdown below.
void PreviewRun::Run() {
    CheckOptions();
    std::string sourceText;
    source_ = OpenSource(options_, size_, sourceText);

    session_.Open(options_.pluginPath, global_.quiet);
    const PluginLibrary& library = session_.Library();
    const ffgl::PluginInfoStruct* info = library.Info();
    if (!info) throw std::runtime_error(options_.pluginPath + ": the plug-in gives no info record");
    if (info->PluginType == ffgl::kTypeMixer)
        throw std::runtime_error("mixer plug-ins need two inputs; preview feeds one");
    // Only an effect takes the clip as input; a source draws by itself, and a mixer has been
    // refused above.
    feedsInput_ = info->PluginType == ffgl::kTypeEffect;
    setsTime_ = library.Capability(ffgl::kCapSetTime) != 0;
    // The session gets no assignments of its own. The --set values are parsed separately in the
    // next step and go through `controls_`, so that the panel shows them too.
    session_.Initialise({});
    const std::vector<ParameterTable::Assignment> assignments = session_.Parse(options_.assignments);
    std::vector<ParsedChange> changes;
    for (const preview::FrameAction& change : script_.Changes())
        changes.push_back({change.frame, session_.Parameters().ParseAssignment(change.text)});
    Preset preset;
    if (!options_.presetPath.empty()) {
        preset = ReadPreset(options_.presetPath, session_.Parameters());
        CheckPresetPlugin(preset, options_.presetPath, library);
        for (const std::string& warning : preset.warnings)
            std::fprintf(CommandErrors(), "fxhost: warning: %s\n", warning.c_str());
    }

    const std::string name = PluginName(*info);
    PreviewWindow window;
    window.Open(windowSize_.width, windowSize_.height, "fxhost preview: " + name, options_.quitAfter == 0);
    // Uses the window's context, so the output view can draw the renderer's texture directly. The
    // session does not own this context, which is why the window is closed only after the session
    // ends.
    session_.InstantiateInCurrentContext(size_);
    // The session's table was read before there was an instance; this second one is read with it.
    displayTable_ = ParameterTable::Read(library, session_.Instance());
    preview::OutputView view;
    std::string failure;
    try {
        // Display names are the instance's answers.
        controls_ = std::make_unique<ParameterControls>(library, displayTable_);
        controls_->Attach(session_.Instance());
        // A track with a single key is a constant and is set at once as a plain value. The preset
        // goes in before the --set values, so for such a parameter --set wins.
        for (const ParameterTrack& track : preset.tracks)
            if (track.keys.size() == 1) controls_->Change(*track.parameter, track.keys.front().second);
        controls_->SetAutomation(preset.tracks);
        for (const ParameterTable::Assignment& assignment : assignments)
            controls_->Change(*assignment.parameter, assignment.value);

        playback_ = std::make_unique<Playback>(options_.fps, options_.quitAfter > 0);
        panel_.title = name;
        if (const ffgl::PluginExtendedInfoStruct* extended = library.ExtendedInfo()) {
            // Three digits for the minor part: version 1 with minor 5 shows as 1.005.
            char version[32];
            std::snprintf(version, sizeof version, "  %u.%03u", extended->PluginMajorVersion,
                          extended->PluginMinorVersion);
            panel_.title += version;
        }
        // The rates are rounded for display only: 29.97 reads as 30 fps here, while playback keeps
        // the exact figure.
        panel_.source = sourceText + ", " + size_.ToString() + ", " +
                        std::to_string(std::lround(options_.fps)) + " fps, " +
                        std::to_string(std::lround(options_.bpm)) + " bpm";
        panel_.backgroundChoice = preview::PanelBackgroundChoice(background_);
        ControlPanel panel;
        auto last = std::chrono::steady_clock::now();
        // `windowFrame` counts passes of this loop and is what --at, --save-frame-at and
        // --screenshot refer to. The playback keeps its own frame number, which is the one
        // DrawPluginFrame uses.
        for (int windowFrame = 0; !window.ShouldClose(); ++windowFrame) {
            // With --quit-after 3, frames 0, 1 and 2 are drawn and the loop leaves at 3.
            if (options_.quitAfter > 0 && windowFrame >= options_.quitAfter) break;
            window.PollEvents();
            const auto now = std::chrono::steady_clock::now();
            const double wallSeconds = std::chrono::duration<double>(now - last).count();
            last = now;

            // Transport buttons pressed in this frame's panel take effect in the next frame.
            const bool due = playback_->Advance(wallSeconds);
            window.BeginInterface();
            // Every plug-in call from here on (scripted changes, controls, the frame) finds the state a
            // render gives it, not what the view and ImGui left.
            preview::RestoreContextDefaults();
            // The host's bindings go on top of the restored defaults, hence the order.
            session_.Renderer().BindHostState();
            // Applied before TakeChanged below, so a change for frame K shows in the picture and
            // in any save of the same frame.
            for (const ParsedChange& change : changes)
                if (change.frame == windowFrame)
                    controls_->Change(*change.assignment.parameter, change.assignment.value);
            const float panelWidth = ControlPanel::kWidth * window.ContentScale();
            panel.Build(panel_, *playback_, *controls_, panelWidth, static_cast<float>(window.Height()));
            const bool changed = controls_->TakeChanged();
            // A moved control redraws the current frame even when none is due, for example while
            // paused. With neither, the plug-in is left alone and the view shows the texture from
            // the last draw again.
            if (due || changed) DrawPluginFrame();
            for (const std::string& path : script_.SavesAt(windowFrame))
                WriteImageFile(session_.Renderer().Read(), path);
            SaveRequested();

            // Window and framebuffer sizes can differ: with a framebuffer twice as wide as the
            // window, a panel 300 units wide covers 600 pixels. The lower bound of 1 on the
            // window's width avoids a division by zero.
            const int framebufferWidth = window.FramebufferWidth();
            const int framebufferHeight = window.FramebufferHeight();
            // The panel's width in pixels: window coordinates scaled to the framebuffer's (HiDPI).
            const int panelPixels =
                static_cast<int>(std::lround(panelWidth * framebufferWidth / std::max(1, window.Width())));
            // Back from the host framebuffer to the window's own. Everything the plug-in has to
            // draw, and every read of its output, is done by this point.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, framebufferWidth, framebufferHeight);
            glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            const int margin = 12;
            // The space right of the panel, with a margin on each side. For a 1280x720 framebuffer
            // and a 400 pixel panel: x is 412, the width 1280 - 400 - 24 = 856 and the height 720
            // - 24 = 696.
            const preview::PixelRect area{panelPixels + margin, margin,
                                          framebufferWidth - panelPixels - 2 * margin,
                                          framebufferHeight - 2 * margin};
            // A negative choice stands for the --background value itself; the others pick one of
            // the panel's backgrounds.
            const Background& shown =
                panel_.backgroundChoice < 0 ? background_ : preview::PanelBackground(panel_.backgroundChoice);
            view.Draw(session_.Renderer().OutputTextureName(), size_.width, size_.height, shown,
                      preview::FitKeepingAspect(area, size_.width, size_.height));
            window.RenderInterface();
            // The last frame has index N - 1. The back buffer is read after the interface is
            // drawn, so the panel is in the picture, and before Swap, after which its contents are
            // undefined.
            if (!options_.screenshotPath.empty() && windowFrame == options_.quitAfter - 1)
                WriteImageFile(window.ReadBackBuffer(), options_.screenshotPath);
            window.Swap();
        }
    } catch (const std::exception& error) {
        // Only the message is kept; it is thrown again as a runtime_error once everything is
        // released.
        failure = error.what();
    }
    // The view and the session free GL objects, so both go while the window's context still
    // exists; closing the window comes last.
    view.Release();
    session_.End();
    window.Close();
    if (!failure.empty()) throw std::runtime_error(failure);
    // With --quit-after 10 the frames are 0 to 9, so a save asked for on frame 10 is not listed.
    for (const preview::FrameAction& save : script_.Saves())
        if (save.frame < options_.quitAfter || options_.quitAfter == 0)
            std::fprintf(CommandOutput(), "wrote %s\n", save.text.c_str());
    if (!options_.screenshotPath.empty())
        std::fprintf(CommandOutput(), "wrote %s\n", options_.screenshotPath.c_str());
}

}  // namespace

void AddPreviewCommand(CLI::App& app, GlobalOptions& global) {
    // Shared with the callback, which runs after this function has returned; the parser also
    // writes into these fields, so they must stay at one address.
    auto options = std::make_shared<PreviewOptions>();
    CLI::App* command = app.add_subcommand(
        "preview", "Play a clip through a plug-in in a window with a control per parameter");
    AddQuietFlag(*command, global);
    command->add_option("plugin", options->pluginPath, "The plug-in library")->required();
    AddClipOptions(*command, options->inputPath, options->demoName);
    // The default is written into the help text because the field itself is empty, which is how
    // OpenSource knows that no size was given.
    command->add_option("--size", options->size, "Output size WxH (default 640x360, or the input's size)");
    command->add_option("--window", options->window, "Window size WxH")->capture_default_str();
    command->add_option("--fps", options->fps, "Frame rate of the steps and of the clip")
        ->capture_default_str();
    command->add_option("--bpm", options->bpm, "Tempo sent as beat info")->capture_default_str();
    command->add_option("--set", options->assignments,
                        "NAME=VALUE, a number or an option's label (repeatable)");
    command->add_option("--preset", options->presetPath, "A look saved with Save look (or fxhost's presets)");
    command
        ->add_option("--background", options->background,
                     "Shown behind the output: checker, black, white, grey or #RRGGBB")
        ->capture_default_str();
    command->add_option("--quit-after", options->quitAfter,
                        "Scripted run: draw N frames, 1/fps of host time each, then quit");
    command->add_option("--at", options->changes,
                        "K:NAME=VALUE: on frame K, move the control as a user would (repeatable)");
    command->add_option("--save-frame-at", options->frameSaves,
                        "K:FILE.png: save the effect's output of frame K (repeatable)");
    command->add_option("--screenshot", options->screenshotPath,
                        "FILE.png: the whole window after the last frame (needs --quit-after)");
    // The run is created only once parsing has filled the options. It lives for the length of the
    // callback, and an exception from Run passes on to whoever parses the command line.
    command->callback([options, &global] {
        PreviewRun run(*options, global);
        run.Run();
    });
}

}  // namespace fxhost::cli
