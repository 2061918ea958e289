// A look saved by parameter name: a JSON file with the plug-in's identity and, per parameter, a value or a
// list of keyframes.
//
//   { "plugin": { "name": "Zorb Spotwhirl", "id": "Q9K2", "version": "1.000" },
//     "parameters": { "Hue": 0.25, "Material": "Sparks", "Motion_Mode": true,
//                     "Size": { "keyframes": [ { "frame": 0, "value": 0.1 }, { "frame": 30, "value": 0.8 } ]
//                     } } }
//
// Options are saved by label, booleans as true/false, other values as numbers that read back to the same
// float bit for bit. Text parameters are not saved.
#pragma once

#include "ParameterTable.h"

#include <string>
#include <utility>
#include <vector>

namespace fxhost {

class PluginLibrary;

// A parameter's value over a render: one key is a constant; more keys are keyframes, straight lines
// between them for standard parameters, held (steps) for booleans and options, held before the first and
// after the last.
struct ParameterTrack {
    const ParameterInfo* parameter = nullptr;
    // (frame, value sent with the set-parameter call), sorted by frame
    std::vector<std::pair<double, float>> keys;
    float ValueAt(double frame) const;
};

struct Preset {
    std::string pluginName, pluginId, pluginVersion;  // as saved
    std::vector<ParameterTrack> tracks;               // only the parameters that were valid
    // One line each: unknown names, out-of-range values, wrong types, other plug-in.
    std::vector<std::string> warnings;
};

// Throws std::runtime_error with one line naming the file (unreadable, not JSON with line/column, not a
// preset object).
Preset ReadPreset(const std::string& path, const ParameterTable& table);

// values[i] is the current value of table.Parameters()[i]; options saved by label, booleans as true/false,
// text parameters skipped. A track with more than one key is saved as keyframes instead of the value.
// Throws std::runtime_error naming the file when it cannot be written.
void WritePreset(const std::string& path, const PluginLibrary& library, const ParameterTable& table,
                 const std::vector<float>& values, const std::vector<ParameterTrack>& automation = {});

// Adds a warning to the preset's when it was saved from another plug-in (its name or id differ from the
// library's). A preset without a "plugin" record passes.
void CheckPresetPlugin(Preset& preset, const std::string& path, const PluginLibrary& library);

// The plug-in's version as presets record it: major, a dot and the minor as three digits ("1.000").
std::string PluginVersionText(const PluginLibrary& library);

}  // namespace fxhost
