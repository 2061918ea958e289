/*
 * Keeps one current value per parameter and passes new values to the plug-in instance, with Send
 * as the single place where both happen. Change first drops the parameter's automation, while
 * ApplyAutomation sends directly, so playing a track does not cancel it. An instance has to be
 * attached before anything is sent. FinishFrame belongs after the draw, or the plug-in would never
 * see an event at 1.
 */
#include "ParameterControls.h"

#include "PluginLibrary.h"

#include <algorithm>
#include <stdexcept>

namespace fxhost::preview {

ParameterControls::ParameterControls(const PluginLibrary& library, const ParameterTable& table)
    : library_(library), table_(table) {
    values_.reserve(table.Size());
    // values_ is read by parameter.index later, so the table must list its parameters in index
    // order starting at 0.
    for (const ParameterInfo& parameter : table.Parameters()) values_.push_back(parameter.defaultValue);
}

void ParameterControls::Send(const ParameterInfo& parameter, float value) {
    if (!instance_) throw std::logic_error("ParameterControls: no instance attached");
    if (library_.SetParameter(instance_, parameter.index, value) != ffgl::kSuccess)
        throw std::runtime_error("the plug-in refused the value for " + parameter.name);
    // Reached only once the plug-in accepted the value, so a refusal leaves the kept value and the
    // flag as they were.
    if (values_[parameter.index] != value) changed_ = true;
    values_[parameter.index] = value;
}

void ParameterControls::Change(const ParameterInfo& parameter, float value) {
    // Without this the next ApplyAutomation would overwrite the new value. The tracks stay removed
    // even if Send then throws.
    automation_.erase(std::remove_if(automation_.begin(), automation_.end(),
                                     [&](const ParameterTrack& track) {
                                         return track.parameter->index == parameter.index;
                                     }),
                      automation_.end());
    Send(parameter, value);
}

void ParameterControls::Trigger(const ParameterInfo& parameter) {
    Change(parameter, 1.0f);
    // The pointer is kept until FinishFrame, so the parameter must live that long.
    firedEvents_.push_back(&parameter);
}

void ParameterControls::SetAutomation(std::vector<ParameterTrack> tracks) {
    automation_.clear();
    for (ParameterTrack& track : tracks)
        if (track.parameter && track.keys.size() > 1) automation_.push_back(std::move(track));
}

void ParameterControls::ApplyAutomation(double frame) {
    for (const ParameterTrack& track : automation_) {
        const float value = track.ValueAt(frame);
        // A track holding its value makes no plug-in call.
        if (value != values_[track.parameter->index]) Send(*track.parameter, value);
    }
}

void ParameterControls::FinishFrame() {
    for (const ParameterInfo* event : firedEvents_) Send(*event, 0.0f);
    firedEvents_.clear();
}

bool ParameterControls::IsAutomated(const ParameterInfo& parameter) const {
    return std::any_of(automation_.begin(), automation_.end(), [&](const ParameterTrack& track) {
        return track.parameter->index == parameter.index;
    });
}

bool ParameterControls::TakeChanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

}  // namespace fxhost::preview
