/*
 * Plays a clip through one plug-in frame by frame and hands back each rendered picture. The
 * constructor opens and checks the library, parses the settings and creates the session's first
 * instance. Start then hands out instances with their settings sent, Render draws a frame with any
 * of them, and Stop or End deletes them. Several loops can take turns, since Start, Render and the
 * clean-up make their own session current first.
 */
#include "FrameLoop.h"

#include "InputClip.h"

#include "DemoClip.h"
#include "FrameRenderer.h"
#include "ImageIO.h"
#include "PluginLibrary.h"
#include "StillImageSource.h"

#include <ffgl/FFGLTypes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace fxhost::cli {
namespace {

// A fixed tempo, so the beat information depends only on the frame's time and repeats exactly from
// run to run.
constexpr double kBeatsPerMinute = 120.0;

}  // namespace

std::unique_ptr<FrameSource> OpenClip(const std::string& inputPath, const std::string& demoName) {
    return OpenInputClip(inputPath, demoName).source;
}

std::string ValueText(const ParameterInfo& parameter, float value) {
    if (parameter.IsOption()) {
        // An option value that matches no entry falls through to the checks below and is normally
        // written as a number.
        if (const OptionInfo* option = parameter.OptionWithValue(value)) return option->label;
    }
    if (parameter.type == ffgl::kParamBoolean) return value != 0.0f ? "true" : "false";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string SettingText(const ParameterTable::Assignment& assignment) {
    return assignment.parameter->name + "=" + ValueText(*assignment.parameter, assignment.value);
}

FrameLoop::FrameLoop(const std::string& pluginPath, const std::vector<std::string>& assignments,
                     const FrameSize& size, double fps, bool quiet)
    : session_(FrameRendererOptions{}), size_(size), fps_(fps) {
    session_.Open(pluginPath, quiet);
    // The info record is checked before Initialise, so a mixer is turned away without being
    // started.
    const ffgl::PluginInfoStruct* info = Library().Info();
    if (!info) throw std::runtime_error(pluginPath + ": the plug-in gives no info record");
    if (info->PluginType == ffgl::kTypeMixer)
        throw std::runtime_error(pluginPath + ": mixer plug-ins need two inputs; fxhost feeds one");
    feedsInput_ = info->PluginType == ffgl::kTypeEffect;
    session_.Initialise({});
    parameters_ = ParameterTable::Read(Library());
    // Parsed before Instantiate, so an unknown setting fails before an instance is made.
    for (const std::string& text : assignments) assignments_.push_back(parameters_.ParseAssignment(text));
    setsTime_ = Library().Capability(ffgl::kCapSetTime) != 0;
    session_.Instantiate(size);
}

FrameLoop::~FrameLoop() {
    if (ended_) return;
    try {
        End();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the failure that brought us here is the one to report
    }
}

std::vector<ParameterTable::Assignment> FrameLoop::Parse(const std::vector<std::string>& texts) const {
    std::vector<ParameterTable::Assignment> parsed;
    parsed.reserve(texts.size());
    for (const std::string& text : texts) parsed.push_back(parameters_.ParseAssignment(text));
    return parsed;
}

void* FrameLoop::Start(const std::vector<ParameterTable::Assignment>& more) {
    session_.MakeCurrent();
    std::vector<ParameterTable::Assignment> all = assignments_;
    // The extra settings go last, so they are sent after the loop's own.
    all.insert(all.end(), more.begin(), more.end());
    if (!firstInstanceTaken_) {
        // The session's own instance serves the first run; End deletes it.
        firstInstanceTaken_ = true;
        void* instance = session_.Instance();
        for (const ParameterTable::Assignment& assignment : all) {
            if (Library().SetParameter(instance, assignment.parameter->index, assignment.value) !=
                ffgl::kSuccess)
                throw std::runtime_error("the plug-in refused the value for " + assignment.parameter->name);
        }
        return instance;
    }
    void* instance = session_.InstantiateAnother(all);
    // Only additional instances are listed here; the session's own is left out, so Stop ignores
    // it.
    started_.push_back(instance);
    return instance;
}

PremultipliedImage FrameLoop::Render(void* instance, const FrameSource& clip, int frame) {
    session_.MakeCurrent();
    const PluginLibrary& library = Library();
    FrameRenderer& renderer = session_.Renderer();
    const double seconds = SecondsOf(frame);
    if (setsTime_) library.SetTime(instance, seconds);
    // The position within a bar of four beats, from 0 up to but not including 1: at 3 s, 120 beats
    // per minute give 6 beats or 1.5 bars, so 0.5 is sent.
    const double bar = std::fmod(seconds * kBeatsPerMinute / 60.0 / 4.0, 1.0);
    library.SetBeatInfo(instance, static_cast<float>(kBeatsPerMinute), static_cast<float>(bar));
    // The upload is skipped when the renderer already holds this frame of this clip, as when a
    // second instance draws the same frame. Clips are told apart by address. A plug-in that is not
    // an effect gets no input at all.
    if (feedsInput_ && (inputClip_ != &clip || inputFrame_ != frame)) {
        renderer.SetInput(clip.Frame(frame, seconds, size_.width, size_.height));
        inputClip_ = &clip;
        inputFrame_ = frame;
    }
    if (renderer.Process(library, instance) != ffgl::kSuccess)
        throw std::runtime_error("frame " + std::to_string(frame) + ": the plug-in answered failure");
    return renderer.ReadPremultiplied();
}

void FrameLoop::Stop(void* instance) {
    const auto found = std::find(started_.begin(), started_.end(), instance);
    if (found == started_.end()) return;  // the session's own, or not ours
    session_.MakeCurrent();
    session_.Renderer().BindHostState();
    Library().Deinstantiate(instance);
    started_.erase(found);
}

void FrameLoop::End() {
    if (ended_) return;
    // Set before the clean-up, so the destructor does not start it again if a step below throws.
    ended_ = true;
    while (!started_.empty()) Stop(started_.back());
    // The additional instances are gone by now; ending the session deletes its own.
    session_.MakeCurrent();
    session_.End();
}

}  // namespace fxhost::cli
