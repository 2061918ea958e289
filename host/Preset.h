// A look saved to a file: the plug-in it was made with and its parameters' values, constant or keyframed.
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
    std::vector<std::pair<double, float>>
        keys;  // (frame, value sent with the set-parameter call), sorted by frame
    float ValueAt(double frame) const;
};

struct Preset {
    std::string pluginName, pluginId, pluginVersion;  // as saved
    std::vector<ParameterTrack> tracks;               // only the parameters that were valid
    std::vector<std::string>
        warnings;  // one line each: unknown names, out-of-range values, wrong types, other plug-in
};

// Throws std::runtime_error with one line naming the file (unreadable, not JSON with line/column, not a
// preset object).
Preset ReadPreset(const std::string& path, const ParameterTable& table);
// values[i] is the current value of table.Parameters()[i]; options saved by label, booleans as true/false,
// text parameters skipped.
void WritePreset(const std::string& path, const PluginLibrary& library, const ParameterTable& table,
                 const std::vector<float>& values, const std::vector<ParameterTrack>& automation = {});

}  // namespace fxhost
