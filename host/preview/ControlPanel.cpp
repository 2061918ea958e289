/*
 * Lays out the preview's side panel in immediate mode: each Build call submits the widgets again
 * from the current state and acts on input at once. Transport buttons call Playback directly and
 * parameter edits go to ParameterControls, while the two save buttons only raise flags in
 * PanelState. The background menu works on an index, which two lookup functions translate to and
 * from a Background. A separate path function counts numbered file names up.
 */
#include "ControlPanel.h"

#include "ParameterControls.h"
#include "Playback.h"

#include <ffgl/FFGLTypes.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace fxhost::preview {
namespace {

// The order must match kBackgrounds in PanelBackground, since one index picks from both.
const char* const kBackgroundNames[] = {"Checker", "Black", "White", "Grey"};
constexpr int kBackgroundCount = 4;

// Applies to the widget submitted last, so the call must directly follow that widget. Going
// through "%s" keeps a percent sign in the text from being read as a format.
void Tooltip(const std::string& text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

void ParameterControl(ParameterControls& controls, const ParameterInfo& parameter) {
    // The index keeps ImGui's IDs apart when two parameters share a display name.
    ImGui::PushID(static_cast<int>(parameter.index));
    const char* label = parameter.displayName.c_str();
    const float current = controls.Value(parameter);
    const std::string automated = controls.IsAutomated(parameter) ? " (keyframed)" : "";
    if (parameter.type == ffgl::kParamBoolean) {
        bool checked = current >= 0.5f;
        if (ImGui::Checkbox(label, &checked)) controls.Change(parameter, checked ? 1.0f : 0.0f);
    } else if (parameter.type == ffgl::kParamEvent) {
        if (ImGui::Button(label)) controls.Trigger(parameter);
    } else if (parameter.IsOption()) {
        const OptionInfo* selected = parameter.OptionWithValue(current);
        // A value that matches no option gives a null selection, shown as "?".
        if (ImGui::BeginCombo(label, selected ? selected->label.c_str() : "?")) {
            for (const OptionInfo& option : parameter.options) {
                const bool isSelected = &option == selected;
                if (ImGui::Selectable(option.label.c_str(), isSelected))
                    controls.Change(parameter, option.value);
                if (isSelected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
    } else if (parameter.IsText()) {
        ImGui::TextDisabled("%s (text)", label);
    } else {
        float value = current;
        const bool whole = parameter.type == ffgl::kParamInteger;
        if (ImGui::SliderFloat(label, &value, parameter.min, parameter.max, whole ? "%.0f" : "%.3f")) {
            // Integer parameters share the float slider, so the value is rounded before it is
            // passed on.
            controls.Change(parameter, whole ? std::round(value) : value);
        }
    }
    Tooltip(parameter.name + automated);
    ImGui::PopID();
}

}  // namespace

const Background& PanelBackground(int choice) {
    static const Background kBackgrounds[kBackgroundCount] = {Background{}, Background::Colour(0, 0, 0),
                                                              Background::Colour(255, 255, 255),
                                                              Background::Colour(128, 128, 128)};
    // An index out of range, including the -1 of PanelBackgroundChoice, falls back to entry 0.
    return kBackgrounds[choice >= 0 && choice < kBackgroundCount ? choice : 0];
}

int PanelBackgroundChoice(const Background& background) {
    for (int choice = 0; choice < kBackgroundCount; ++choice) {
        const Background& known = PanelBackground(choice);
        // Two backgrounds count as equal when their text forms match.
        if (known.ToString() == background.ToString()) return choice;
    }
    return -1;
}

std::string NextNumberedPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A dot with a slash after it belongs to a directory, so "v1.2/shot7" has no extension and its
    // number is sought at the very end, giving "v1.2/shot8".
    size_t end = dot == std::string::npos || path.find('/', dot) != std::string::npos ? path.size() : dot;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) --begin;
    if (begin == end) return path;
    const std::string digits = path.substr(begin, end - begin);
    std::string next = std::to_string(std::stoull(digits) + 1);
    // "0099" becomes 100 and is padded to "0100"; "999" simply grows to "1000".
    if (next.size() < digits.size()) next.insert(0, digits.size() - next.size(), '0');
    return path.substr(0, begin) + next + path.substr(end);
}

void ControlPanel::Build(PanelState& state, Playback& playback, ParameterControls& controls, float width,
                         float height) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("fxhost preview", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar);
    ImGui::TextUnformatted(state.title.c_str());
    ImGui::TextDisabled("%s", state.source.c_str());
    ImGui::Separator();

    if (ImGui::Button(playback.Playing() ? "Pause" : "Play", ImVec2(4.7f * ImGui::GetFontSize(), 0.0f))) {
        if (playback.Playing())
            playback.Pause();
        else
            playback.Play();
    }
    ImGui::SameLine();
    if (ImGui::Button("Step")) playback.Step();
    Tooltip("Pause and advance one frame");
    ImGui::SameLine();
    if (ImGui::Button("Restart")) playback.Restart();
    ImGui::SameLine();
    ImGui::Text("%7.2f s  frame %d", playback.Seconds(), playback.Frame());
    ImGui::Text("plug-in %.2f ms   window %.1f fps", state.pluginMilliseconds, ImGui::GetIO().Framerate);
    // An index of -1 shows an empty box until an entry is picked.
    ImGui::Combo("Background", &state.backgroundChoice, kBackgroundNames, kBackgroundCount);
    ImGui::Separator();

    ImGui::TextUnformatted("Parameters");
    // Height kept free below the parameter list for three rows of widgets and two lines of text.
    // The negative child height makes the list take whatever is left above it.
    const float footer =
        ImGui::GetFrameHeightWithSpacing() * 3.0f + ImGui::GetTextLineHeightWithSpacing() * 2.0f;
    ImGui::BeginChild("parameters", ImVec2(0.0f, -footer), false);
    // A negative width is measured from the right edge, leaving 42% of the row for the label: 126
    // of 300 units. It is pushed inside the child so that the child's own width counts.
    ImGui::PushItemWidth(-ImGui::GetContentRegionAvail().x * 0.42f);
    for (const ParameterInfo& parameter : controls.Table().Parameters())
        ParameterControl(controls, parameter);
    ImGui::PopItemWidth();
    ImGui::EndChild();
    ImGui::Separator();

    ImGui::PushItemWidth(-8.0f * ImGui::GetFontSize());
    // The "##" prefix hides the label but still gives the field its own ID.
    ImGui::InputText("##frame", &state.framePath);
    ImGui::SameLine();
    if (ImGui::Button("Save frame", ImVec2(-1.0f, 0.0f))) state.saveFrameRequested = true;
    Tooltip("The effect's output as PNG, straight alpha");
    ImGui::InputText("##look", &state.lookPath);
    ImGui::SameLine();
    if (ImGui::Button("Save look", ImVec2(-1.0f, 0.0f))) state.saveLookRequested = true;
    Tooltip("The parameters as a preset for --preset");
    ImGui::PopItemWidth();
    ImGui::TextWrapped("%s", state.status.c_str());
    ImGui::End();
}

}  // namespace fxhost::preview
