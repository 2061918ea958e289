// The look of a render: a preset read by name (--preset), the --set values over it, ramps (--set NAME=A..B)
// and a preset's keyframes sent before every frame, the look saved as a preset (--save-preset), and a log of
// the values the plug-in reports per frame (--log-parameters).
//
// Order on the instance: the preset's values, then the --set constants (PluginSession), then every
// automated parameter's value for frame 0. A --set names a parameter for the whole render, so it replaces
// the preset's keyframes for it.
#pragma once

#include "ParameterTable.h"
#include "Preset.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fxhost {
class PluginLibrary;
}

namespace fxhost::cli {

struct LookOptions {
    std::string presetPath;
    std::string savePresetPath;
    std::string logPath;
};

class RenderLook {
public:
    // The --set texts that are plain values, for PluginSession; ramps stay here.
    static std::vector<std::string> Constants(const std::vector<std::string>& assignments);

    // After the plug-in is initialised: reads the preset (its warnings go to standard error) and parses the
    // ramps. Throws on an unreadable preset or a bad ramp.
    RenderLook(const PluginLibrary& library, const LookOptions& options,
               const std::vector<std::string>& assignments, int frames);
    RenderLook(const RenderLook&) = delete;
    RenderLook& operator=(const RenderLook&) = delete;
    ~RenderLook();

    // Sends the preset's values. Answers why the plug-in refused one, or empty.
    std::string ApplyPreset(void* instance) const;
    // After the --set constants: sends frame 0's automated values, saves the preset and opens the log.
    // Answers why the plug-in refused a value, or empty; throws when a file cannot be written.
    std::string Start(void* instance);
    // Before frame `frame` is processed: sends the automated values and logs what the plug-in reports.
    std::string BeforeFrame(void* instance, int frame, double seconds);

    // The parameters that change over the render.
    const std::vector<ParameterTrack>& Automation() const { return automation_; }

private:
    std::string Send(void* instance, const std::vector<ParameterTrack>& tracks, double frame) const;

    const PluginLibrary& library_;
    LookOptions options_;
    ParameterTable table_;
    std::vector<ParameterTrack> presetValues_;  // single keys: sent once
    std::vector<ParameterTrack> automation_;    // the preset's keyframes and the ramps
    std::FILE* log_ = nullptr;
};

// "rendered 24 frames of 640x360 in 3.1 s (7.7 fps), wrote out_0000.png to out_0023.png": the timing,
// then what the output says it wrote.
std::string RenderSummary(int frames, const std::string& size, double seconds, const std::string& written);

}  // namespace fxhost::cli
