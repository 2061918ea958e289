/*
 * Works out which parameter values a render sends to the plug-in and when. The constructor merges
 * the preset with the --set texts into two lists: single values, sent once by ApplyPreset, and
 * tracks that change, sent again by Start and before every frame by BeforeFrame. The calls must
 * come in that order with the session's constants between ApplyPreset and Start. Send does the
 * sending for all three, and the log's columns follow the order of the changing tracks.
 */
#include "RenderLook.h"

#include "PluginLog.h"

#include "Automation.h"
#include "PluginLibrary.h"

#include <ffgl/FFGLTypes.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fxhost::cli {
namespace {

// Compares addresses, not names, so both sides must come from the same parameter table.
bool Names(const std::vector<const ParameterInfo*>& parameters, const ParameterInfo* parameter) {
    return std::find(parameters.begin(), parameters.end(), parameter) != parameters.end();
}

// Nine significant digits: every float reads back exactly.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled, so a"b is written as "a""b".
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// Keeps the order of the command line, so of two plain values for one parameter the later one
// still comes later.
std::vector<std::string> RenderLook::Constants(const std::vector<std::string>& assignments) {
    std::vector<std::string> constants;
    for (const std::string& text : assignments) {
        if (!IsRamp(text)) constants.push_back(text);
    }
    return constants;
}

RenderLook::RenderLook(const PluginLibrary& library, const LookOptions& options,
                       const std::vector<std::string>& assignments, int frames)
    : library_(library), options_(options), table_(ParameterTable::Read(library)) {
    // Collects the parameters named by ramps and plain values alike; keyframes from the preset for
    // any of them are dropped below.
    std::vector<const ParameterInfo*> setByName;
    std::vector<ParameterTrack> ramps;
    for (const std::string& text : assignments) {
        if (IsRamp(text)) {
            ramps.push_back(ParseRamp(table_, text, frames));
            setByName.push_back(ramps.back().parameter);
        } else {
            // A value after a ramp of the same parameter wins, as a later --set does.
            const ParameterInfo* parameter = table_.ParseAssignment(text).parameter;
            // With Size=0..1 and then Size=0.5 the ramp goes and the constant stays. The other way
            // round both are kept, and the ramp wins because Start sends it after the constants.
            ramps.erase(std::remove_if(ramps.begin(), ramps.end(),
                                       [&](const ParameterTrack& t) { return t.parameter == parameter; }),
                        ramps.end());
            setByName.push_back(parameter);
        }
    }
    if (!options_.presetPath.empty()) {
        Preset preset = ReadPreset(options_.presetPath, table_);
        CheckPresetPlugin(preset, options_.presetPath, library);
        for (const std::string& warning : preset.warnings)
            std::fprintf(CommandErrors(), "fxhost: warning: %s\n", warning.c_str());
        for (ParameterTrack& track : preset.tracks) {
            // A single value is kept even if --set names the parameter too: the constant is sent
            // later and replaces it. Keyframes would come back with each frame, so those have to
            // be left out.
            if (track.keys.size() == 1) {
                presetValues_.push_back(std::move(track));
            } else if (!Names(setByName, track.parameter)) {
                automation_.push_back(std::move(track));
            }
        }
    }
    for (ParameterTrack& ramp : ramps) {
        // A later ramp of the same parameter wins, as a later --set does.
        automation_.erase(
            std::remove_if(automation_.begin(), automation_.end(),
                           [&](const ParameterTrack& t) { return t.parameter == ramp.parameter; }),
            automation_.end());
        automation_.push_back(std::move(ramp));
    }
}

RenderLook::~RenderLook() {
    if (log_) std::fclose(log_);
}

std::string RenderLook::Send(void* instance, const std::vector<ParameterTrack>& tracks, double frame) const {
    for (const ParameterTrack& track : tracks) {
        // Stops at the first refusal; values sent before it stay set on the instance.
        if (library_.SetParameter(instance, track.parameter->index, track.ValueAt(frame)) != ffgl::kSuccess)
            return "the plug-in refused the value for " + track.parameter->name;
    }
    return "";
}

std::string RenderLook::ApplyPreset(void* instance) const {
    std::string failure = Send(instance, presetValues_, 0.0);
    // Start sends these values again, because a constant for the same parameter may have been sent
    // in between.
    if (failure.empty()) failure = Send(instance, automation_, 0.0);
    return failure;
}

std::string RenderLook::Start(void* instance) {
    std::string failure = Send(instance, automation_, 0.0);
    if (!failure.empty()) return failure;
    if (!options_.savePresetPath.empty()) {
        // The list is addressed by parameter index, so text parameters keep their place with a 0
        // and do not shift the others.
        std::vector<float> values(table_.Size(), 0.0f);
        for (const ParameterInfo& parameter : table_.Parameters()) {
            // Read back from the plug-in, so the saved look holds what it reports after the
            // preset, the constants and frame 0 have been sent.
            if (!parameter.IsText())
                values[parameter.index] = library_.GetParameter(instance, parameter.index);
        }
        WritePreset(options_.savePresetPath, library_, table_, values, automation_);
    }
    if (!options_.logPath.empty()) {
        log_ = std::fopen(options_.logPath.c_str(), "w");
        if (!log_) throw std::runtime_error("cannot write " + options_.logPath + ": " + std::strerror(errno));
        std::string header = "frame,time";
        // BeforeFrame walks the same list in the same order, which keeps values under their names.
        for (const ParameterTrack& track : automation_) header += "," + CsvField(track.parameter->name);
        std::fprintf(log_, "%s\n", header.c_str());
    }
    return "";
}

std::string RenderLook::BeforeFrame(void* instance, int frame, double seconds) {
    std::string failure = Send(instance, automation_, frame);
    // The refusal is answered before anything is logged, so a refused frame leaves no row.
    if (!failure.empty() || !log_) return failure;
    std::string row = std::to_string(frame) + "," + Number(seconds);
    for (const ParameterTrack& track : automation_) {
        row += "," + Number(library_.GetParameter(instance, track.parameter->index));
    }
    // Flushing each row brings a write error to light at its own frame and keeps the rows so far
    // if the render stops early.
    if (std::fprintf(log_, "%s\n", row.c_str()) < 0 || std::fflush(log_) != 0)
        throw std::runtime_error("cannot write " + options_.logPath + ": " + std::strerror(errno));
    return "";
}

std::string RenderSummary(int frames, const std::string& size, double seconds, const std::string& written) {
    char timing[96];
    // One frame gets no rate; for several, a time of zero shows 0.0 fps instead of dividing by it.
    if (frames == 1) {
        std::snprintf(timing, sizeof timing, "rendered 1 frame of %s in %.1f s", size.c_str(), seconds);
    } else {
        std::snprintf(timing, sizeof timing, "rendered %d frames of %s in %.1f s (%.1f fps)", frames,
                      size.c_str(), seconds, seconds > 0.0 ? frames / seconds : 0.0);
    }
    return std::string(timing) + ", " + written;
}

}  // namespace fxhost::cli
