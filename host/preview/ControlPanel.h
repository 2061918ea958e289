// The preview's side panel, built with Dear ImGui each window frame: the plug-in and its source, transport,
// timing, the background, one control per parameter from the plug-in's own table, and the save buttons.
#pragma once

#include "Background.h"

#include <string>

namespace fxhost::preview {

class ParameterControls;
class Playback;

struct PanelState {
    std::string title;                // plug-in name and version
    std::string source;               // what feeds it, and the output size
    double pluginMilliseconds = 0.0;  // the plug-in's frame time, the median of the last frames
    int backgroundChoice = 0;         // index into PanelBackgrounds()
    std::string framePath = "fxhost-frame-0001.png";
    std::string lookPath = "look.json";
    std::string status;  // the last save's result
    // Set by the panel when its button was pressed; the caller acts and clears them.
    bool saveFrameRequested = false;
    bool saveLookRequested = false;
};

// Checker, black, white and grey, in the panel's order.
const Background& PanelBackground(int choice);
// The choice for a background given on the command line; -1 when it is none of the panel's.
int PanelBackgroundChoice(const Background& background);

class ControlPanel {
public:
    // Width of the panel along the window's left side, in screen coordinates at content scale 1.
    static constexpr float kWidth = 380.0f;

    // Builds the panel for this window frame (between ImGui's NewFrame and Render), `width` x `height` in
    // screen coordinates.
    void Build(PanelState& state, Playback& playback, ParameterControls& controls, float width, float height);
};

// "fxhost-frame-0001.png" -> "fxhost-frame-0002.png": the number before the extension counted up, keeping its
// width; a name without one is left alone.
std::string NextNumberedPath(const std::string& path);

}  // namespace fxhost::preview
