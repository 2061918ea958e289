// What changes over a render besides the picture: parameter ramps typed after --set, and the beat a host
// sends with every frame.
#pragma once

#include "ParameterTable.h"
#include "Preset.h"

#include <string_view>

namespace fxhost {

// Whether a NAME=VALUE text is a ramp, NAME=A..B.
bool IsRamp(std::string_view assignment);

// "NAME=A..B" over a render of `frames` frames, both ends checked like a --set value. Standard parameters
// go in a straight line from A on the first frame to B on the last. Options step through the options from
// A to B in the plug-in's order and booleans from A to B, each value held for an equal share of the frames.
// Throws std::invalid_argument naming the parameter.
ParameterTrack ParseRamp(const ParameterTable& table, std::string_view assignment, int frames);

// Where in the bar (0 to 1, four beats to a bar) a host at `seconds` of its own time is at `bpm`.
double BarPhase(double seconds, double bpm);

}  // namespace fxhost
