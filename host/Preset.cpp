#include "Preset.h"

#include "PluginLibrary.h"

#include <ffgl/FFGLTypes.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fxhost {
namespace {

using Json = nlohmann::json;

bool Interpolates(const ParameterInfo& parameter) {
    return !parameter.IsOption() && parameter.type != ffgl::kParamBoolean &&
           parameter.type != ffgl::kParamEvent;
}

// The value to send for a saved JSON value, or false with a warning.
bool ValueOf(const ParameterInfo& parameter, const Json& saved, float& value, std::string& warning) {
    try {
        if (saved.is_boolean()) {
            value = ParameterTable::ParseValue(parameter, saved.get<bool>() ? "true" : "false");
        } else if (saved.is_number()) {
            std::ostringstream text;
            text << saved.get<double>();
            value = ParameterTable::ParseValue(parameter, text.str());
        } else if (saved.is_string()) {
            value = ParameterTable::ParseValue(parameter, saved.get<std::string>());
        } else {
            warning = parameter.name + ": not a number, label or boolean";
            return false;
        }
    } catch (const std::invalid_argument& error) {
        warning = error.what();
        return false;
    }
    return true;
}

Json SavedValue(const ParameterInfo& parameter, float value) {
    if (parameter.IsOption()) {
        if (const OptionInfo* option = parameter.OptionWithValue(value)) return option->label;
    }
    if (parameter.type == ffgl::kParamBoolean) return value >= 0.5f;
    return value;
}

}  // namespace

float ParameterTrack::ValueAt(double frame) const {
    if (keys.empty()) return parameter ? parameter->defaultValue : 0.0f;
    if (frame <= keys.front().first) return keys.front().second;
    if (frame >= keys.back().first) return keys.back().second;
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), frame,
                         [](double f, const std::pair<double, float>& key) { return f < key.first; });
    const auto previous = next - 1;
    if (!parameter || !Interpolates(*parameter)) return previous->second;
    const double t = (frame - previous->first) / (next->first - previous->first);
    return static_cast<float>(previous->second + (next->second - previous->second) * t);
}

Preset ReadPreset(const std::string& path, const ParameterTable& table) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    Json document;
    try {
        document = Json::parse(in);
    } catch (const Json::parse_error& error) {
        throw std::runtime_error(path + ": not JSON (" + error.what() + ")");
    }
    if (!document.is_object() || !document.contains("parameters") || !document["parameters"].is_object())
        throw std::runtime_error(path + ": not a preset (no \"parameters\" object)");
    Preset preset;
    if (document.contains("plugin") && document["plugin"].is_object()) {
        const Json& plugin = document["plugin"];
        preset.pluginName = plugin.value("name", "");
        preset.pluginId = plugin.value("id", "");
        preset.pluginVersion = plugin.value("version", "");
    }
    for (const auto& [name, saved] : document["parameters"].items()) {
        const ParameterInfo* parameter = table.Find(name);
        if (!parameter || parameter->IsText()) {
            preset.warnings.push_back("unknown parameter \"" + name + "\"");
            continue;
        }
        ParameterTrack track{parameter, {}};
        std::string warning;
        if (saved.is_object() && saved.contains("keyframes") && saved["keyframes"].is_array()) {
            for (const Json& key : saved["keyframes"]) {
                float value = 0.0f;
                if (!key.is_object() || !key.contains("frame") || !key["frame"].is_number() ||
                    !key.contains("value") || !ValueOf(*parameter, key["value"], value, warning)) {
                    if (warning.empty()) warning = name + ": a keyframe needs a frame and a value";
                    break;
                }
                track.keys.emplace_back(key["frame"].get<double>(), value);
            }
            std::sort(track.keys.begin(), track.keys.end());
        } else {
            float value = 0.0f;
            if (ValueOf(*parameter, saved, value, warning)) track.keys.emplace_back(0.0, value);
        }
        if (!warning.empty() || track.keys.empty()) {
            preset.warnings.push_back(warning.empty() ? name + ": no keyframes" : warning);
            continue;
        }
        preset.tracks.push_back(std::move(track));
    }
    return preset;
}

void WritePreset(const std::string& path, const PluginLibrary& library, const ParameterTable& table,
                 const std::vector<float>& values, const std::vector<ParameterTrack>& automation) {
    Json document;
    if (const ffgl::PluginInfoStruct* info = library.Info()) {
        document["plugin"]["name"] = PluginName(*info);
        document["plugin"]["id"] = PluginId(*info);
    }
    if (const ffgl::PluginExtendedInfoStruct* extended = library.ExtendedInfo()) {
        char version[32];
        std::snprintf(version, sizeof version, "%u.%03u", extended->PluginMajorVersion,
                      extended->PluginMinorVersion);
        document["plugin"]["version"] = version;
    }
    Json parameters = Json::object();
    for (size_t i = 0; i < table.Size() && i < values.size(); ++i) {
        const ParameterInfo& parameter = table.Parameters()[i];
        if (parameter.IsText()) continue;
        parameters[parameter.name] = SavedValue(parameter, values[i]);
    }
    for (const ParameterTrack& track : automation) {
        if (!track.parameter || track.keys.size() < 2) continue;
        Json keys = Json::array();
        for (const auto& [frame, value] : track.keys)
            keys.push_back({{"frame", frame}, {"value", SavedValue(*track.parameter, value)}});
        parameters[track.parameter->name] = {{"keyframes", keys}};
    }
    document["parameters"] = parameters;
    std::ofstream out(path);
    if (!out) throw std::runtime_error(path + ": cannot be written");
    out << document.dump(2) << "\n";
    if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace fxhost
