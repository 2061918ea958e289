// The values of the plug-in's parameters as the preview's controls show them, and the one path by which a
// value reaches the plug-in: a control moved, a scripted change, a preset or --set all go through Change.
#pragma once

#include "ParameterTable.h"
#include "Preset.h"

#include <string>
#include <vector>

namespace fxhost {
class PluginLibrary;
}

namespace fxhost::preview {

class ParameterControls {
public:
    // Starts from the table's defaults; no instance yet. Parameters are matched by index, so changes may
    // come with another table of the same plug-in (one read without an instance, for instance).
    ParameterControls(const PluginLibrary& library, const ParameterTable& table);

    void Attach(void* instance) { instance_ = instance; }

    // Sends the value and keeps it; a parameter changed by hand leaves its automation. Throws
    // std::runtime_error when the plug-in refuses it.
    void Change(const ParameterInfo& parameter, float value);
    // An event parameter: 1 now, back to 0 once the next frame is drawn.
    void Trigger(const ParameterInfo& parameter);
    // Keyframed tracks (two keys or more) played along with the frame number until their control is moved.
    void SetAutomation(std::vector<ParameterTrack> tracks);
    const std::vector<ParameterTrack>& Automation() const { return automation_; }
    void ApplyAutomation(double frame);
    // After each frame the plug-in drew: events that fired go back to 0.
    void FinishFrame();

    const ParameterTable& Table() const { return table_; }
    const std::vector<float>& Values() const { return values_; }
    float Value(const ParameterInfo& parameter) const { return values_[parameter.index]; }
    bool IsAutomated(const ParameterInfo& parameter) const;
    // Whether a value changed since the last call: a paused preview draws the frame again.
    bool TakeChanged();

private:
    void Send(const ParameterInfo& parameter, float value);

    const PluginLibrary& library_;
    const ParameterTable& table_;
    void* instance_ = nullptr;
    std::vector<float> values_;
    std::vector<ParameterTrack> automation_;
    std::vector<const ParameterInfo*> firedEvents_;
    bool changed_ = false;
};

}  // namespace fxhost::preview
