/*
 * Reads a JSON preset into parameter tracks, evaluates a track at a frame, and writes current
 * values or keyframes back as JSON. Reading goes from ReadText through the parser to TrackOf and
 * ValueOf for each entry. A wrong overall shape ends the read with runtime_error, while a bad
 * entry throws invalid_argument, which ReadPreset turns into a warning before going on. Writing
 * goes through SavedValue and SavedFrame. Each track keeps the pointer the parameter table gave
 * for it, so tracks are usable only while that pointer stays valid.
 */
#include "Preset.h"

#include "PluginLibrary.h"

#include <ffgl/FFGLTypes.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fxhost {
namespace {

// Ordered: files are written in the order of the parameter table with "plugin" before "parameters", and read
// in their own order, so the warnings follow the file and a name given twice takes its later value.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;

// ValueAt holds the earlier key for these, since a value between two options or between off and on
// has no meaning. Integers are not among them: they are interpolated and then rounded.
bool IsStepped(const ParameterInfo& parameter) {
    return parameter.IsOption() || parameter.type == ffgl::kParamBoolean ||
           parameter.type == ffgl::kParamEvent;
}

// Events count as booleans, so they accept true/false when read and are saved that way too.
bool IsBoolean(const ParameterInfo& parameter) {
    return parameter.type == ffgl::kParamBoolean || parameter.type == ffgl::kParamEvent;
}

std::string TypeOf(const Json& value) {
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_null()) return "null";
    if (value.is_string()) return "a string";
    if (value.is_boolean()) return "true/false";
    return "a number";
}

// Nine significant digits name every float exactly, so the value goes through the same checks and the same
// parsing as a value typed after --set without changing a bit.
std::string FloatText(double value) {
    char text[40];
    // Narrowing to float comes first, so the digits describe the float itself: 0.1 becomes
    // "0.100000001", which parses back to the same float.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
    return text;
}

// The value to send for one saved value: numbers, labels (case-insensitive) and true/false, checked like
// --set. Throws std::invalid_argument with the reason (which names the parameter).
float ValueOf(const ParameterInfo& parameter, const Json& value) {
    if (value.is_boolean()) {
        if (!IsBoolean(parameter))
            throw std::invalid_argument(parameter.name + ": true/false is for boolean parameters");
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        // Must come before FloatText: converting a double beyond the float range to float is
        // undefined. The limit lies a little under the largest float, about 3.4e38.
        if (std::fabs(number) > 3.0e38) {
            throw std::invalid_argument(parameter.name + ": " + value.dump() +
                                        " is outside the range of a float");
        }
        return ParameterTable::ParseValue(parameter, FloatText(number));
    }
    if (value.is_string()) return ParameterTable::ParseValue(parameter, value.get<std::string>());
    throw std::invalid_argument(parameter.name +
                                ": expected a number, a label, true/false or {\"keyframes\": [...]}, not " +
                                TypeOf(value));
}

// Throws std::invalid_argument with the reason.
ParameterTrack TrackOf(const ParameterInfo& parameter, const Json& value) {
    ParameterTrack track;
    track.parameter = &parameter;
    if (!value.is_object()) {
        // A plain value becomes one key at frame 0. ValueAt holds a key both before and after it,
        // so the frame number has no effect.
        track.keys.emplace_back(0.0, ValueOf(parameter, value));
        return track;
    }
    const auto keyframes = value.find("keyframes");
    if (keyframes == value.end())
        throw std::invalid_argument(parameter.name + ": an object without \"keyframes\"");
    if (!keyframes->is_array() || keyframes->empty())
        throw std::invalid_argument(parameter.name +
                                    ": \"keyframes\" must be a list of {\"frame\": F, \"value\": V}");
    for (const Json& key : *keyframes) {
        // An entry that is not an object gets end() for both iterators, and the first condition of
        // the test below rejects it before they are looked at.
        const auto frame = key.is_object() ? key.find("frame") : key.end();
        const auto keyValue = key.is_object() ? key.find("value") : key.end();
        if (!key.is_object() || frame == key.end() || keyValue == key.end() || !frame->is_number()) {
            throw std::invalid_argument(parameter.name + ": keyframe " + key.dump() +
                                        " is not {\"frame\": F, \"value\": V}");
        }
        const double at = frame->get<double>();
        // Written as a negated comparison so that NaN fails as well. Fractional frames such as 2.5
        // are accepted.
        if (!(at >= 0.0) || !std::isfinite(at))
            throw std::invalid_argument(parameter.name + ": keyframe frame " + frame->dump() +
                                        " is negative");
        // An invalid value in one keyframe throws out of the whole track, so ReadPreset skips the
        // parameter rather than keeping part of its curve.
        track.keys.emplace_back(at, ValueOf(parameter, *keyValue));
    }
    // Stable: two keys on one frame keep their order, and the later one holds from there.
    std::stable_sort(track.keys.begin(), track.keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return track;
}

std::string ReadText(const std::string& path) {
    std::error_code error;
    // Tested before opening, because on Linux a folder can be opened for reading and fails only at
    // the first read. With the error code the test itself does not throw; a missing path is
    // reported by the open below.
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error(path + ": cannot read: is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
    return text;
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag, on one line.
std::string ParseMessage(const Json::parse_error& error) {
    std::string message = error.what();
    const size_t tag = message.find("] ");
    // rfind from position 0 matches only at the start, so the tag is cut only where the message
    // begins with it; the 2 skips the bracket and the space.
    if (message.rfind("[json.exception", 0) == 0 && tag != std::string::npos) message.erase(0, tag + 2);
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return message;
}

// The double of the shortest decimal that reads back as `value` (0.3 rather than 0.30000001192092896), so the
// file stays readable by people; reading goes through the float nearest to it, the same bits.
double ShortestDouble(float value) {
    char text[40];
    // Tries one to eight digits and stops at the first text that parses back to the same float.
    // For 0.3f the first try, "0.3", already does, so the double 0.3 is returned.
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) return std::strtod(text, nullptr);
    }
    // Reached when the float needs all nine digits; its exact double is used then.
    return value;
}

OrderedJson SavedValue(const ParameterInfo& parameter, float value) {
    // Any non-zero value is saved as true and so comes back as 1: a boolean holding 0.5 does not
    // keep its 0.5.
    if (IsBoolean(parameter)) return value != 0.0f;
    if (parameter.IsOption()) {
        // A value that matches no option falls through and is saved as a number.
        if (const OptionInfo* option = parameter.OptionWithValue(value)) return option->label;
    }
    return ShortestDouble(value);
}

OrderedJson SavedFrame(double frame) {
    // Whole frames are written as 12 rather than 12.0. Below 1e15 the cast fits a long long and a
    // double still holds each integer exactly.
    if (frame == std::floor(frame) && std::fabs(frame) < 1e15) return static_cast<long long>(frame);
    return frame;
}

}  // namespace

// Relies on keys being sorted by frame, as TrackOf leaves them; the binary search gives wrong
// segments otherwise.
float ParameterTrack::ValueAt(double frame) const {
    if (keys.empty()) return parameter ? parameter->defaultValue : 0.0f;
    // The last key at or before the frame.
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), frame,
                         [](double f, const std::pair<double, float>& key) { return f < key.first; });
    if (after == keys.begin()) return keys.front().second;
    // With several keys on one frame this is the last of them, because upper_bound steps past all
    // keys at the requested frame.
    const auto& from = *(after - 1);
    if (after == keys.end() || (parameter && IsStepped(*parameter))) return from.second;
    const auto& to = *after;
    // The divisor cannot be zero: from is at or before the frame and to is strictly after it. With
    // keys (10, 0.0) and (20, 1.0), frame 15 gives t = 0.5 and the value 0.5.
    const double t = (frame - from.first) / (to.first - from.first);
    double value = from.second + (static_cast<double>(to.second) - from.second) * t;
    // Rounding must not step past either end of the segment.
    value = std::clamp(value, static_cast<double>(std::min(from.second, to.second)),
                       static_cast<double>(std::max(from.second, to.second)));
    // Halves round away from zero: going from 0 at frame 0 to 3 at frame 10, frame 5 gives 1.5 and
    // sends 2.
    if (parameter && parameter->type == ffgl::kParamInteger) value = std::round(value);
    return static_cast<float>(value);
}

// Only adds a warning; the tracks stay as read. Call it after ReadPreset, whose warnings it goes
// in front of. It does nothing when the library has no info or the preset names no plug-in.
void CheckPresetPlugin(Preset& preset, const std::string& path, const PluginLibrary& library) {
    const ffgl::PluginInfoStruct* info = library.Info();
    if (!info || (preset.pluginName.empty() && preset.pluginId.empty())) return;
    const std::string name = PluginName(*info);
    const std::string id = PluginId(*info);
    // A hand-written look may leave out either; only what it states is compared.
    const bool nameDiffers = !preset.pluginName.empty() && preset.pluginName != name;
    const bool idDiffers = !preset.pluginId.empty() && preset.pluginId != id;
    if (!nameDiffers && !idDiffers) return;
    // Quotes only what the preset states: the id in brackets, the name in quotes, or both.
    const std::string saved = preset.pluginName.empty() ? "(" + preset.pluginId + ")"
                              : preset.pluginId.empty()
                                  ? "\"" + preset.pluginName + "\""
                                  : "\"" + preset.pluginName + "\" (" + preset.pluginId + ")";
    // First: it explains the warnings about names that follow.
    preset.warnings.insert(preset.warnings.begin(), path + ": saved from " + saved + ", not \"" + name +
                                                        "\" (" + id + "); parameters are matched by name");
}

std::string PluginVersionText(const PluginLibrary& library) {
    const ffgl::PluginExtendedInfoStruct* extended = library.ExtendedInfo();
    if (!extended) return "";
    char text[32];
    // The minor number is padded to three digits: major 1 with minor 5 gives "1.005", and with
    // minor 50 "1.050".
    std::snprintf(text, sizeof text, "%u.%03u", extended->PluginMajorVersion, extended->PluginMinorVersion);
    return text;
}

Preset ReadPreset(const std::string& path, const ParameterTable& table) {
    const std::string text = ReadText(path);
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw std::runtime_error(path + ": not JSON: " + ParseMessage(error));
    }
    if (!root.is_object())
        throw std::runtime_error(path + ": not a preset: the top level is " + TypeOf(root) +
                                 ", not an object");
    // A missing "parameters" only causes a warning further down, but one of the wrong type means
    // the file is no preset and throws.
    const auto parameters = root.find("parameters");
    if (parameters != root.end() && !parameters->is_object()) {
        throw std::runtime_error(path + ": not a preset: \"parameters\" is " + TypeOf(*parameters) +
                                 ", not an object");
    }

    Preset preset;
    const auto warn = [&](const std::string& line) { preset.warnings.push_back(path + ": " + line); };
    const auto plugin = root.find("plugin");
    if (plugin != root.end()) {
        if (plugin->is_object()) {
            // A missing field or one that is not a string reads as empty, which CheckPresetPlugin
            // takes as not stated.
            const auto field = [&](const char* name) {
                const auto found = plugin->find(name);
                return found != plugin->end() && found->is_string() ? found->get<std::string>()
                                                                    : std::string();
            };
            preset.pluginName = field("name");
            preset.pluginId = field("id");
            preset.pluginVersion = field("version");
        } else {
            warn("\"plugin\" is " + TypeOf(*plugin) + ", not an object");
        }
    }
    if (parameters == root.end()) {
        warn("no \"parameters\"");
        return preset;
    }
    for (const auto& [name, value] : parameters->items()) {
        const ParameterInfo* parameter = table.Find(name);
        if (!parameter) {
            warn("unknown parameter \"" + name + "\", skipped");
            continue;
        }
        if (parameter->IsText()) {
            warn(parameter->name + ": text parameters are not set from presets, skipped");
            continue;
        }
        try {
            // TrackOf throws before the list is touched, so an invalid second entry for a
            // parameter leaves its earlier valid track in place.
            ParameterTrack track = TrackOf(*parameter, value);
            // A name given twice (different case): the later one wins, as with --set.
            const auto same = std::find_if(preset.tracks.begin(), preset.tracks.end(),
                                           [&](const ParameterTrack& t) { return t.parameter == parameter; });
            // Replacing in place leaves one track per parameter, at the position of the first
            // mention.
            if (same != preset.tracks.end()) {
                *same = std::move(track);
            } else {
                preset.tracks.push_back(std::move(track));
            }
        } catch (const std::invalid_argument& error) {
            warn(std::string(error.what()) + ", skipped");
        }
    }
    return preset;
}

void WritePreset(const std::string& path, const PluginLibrary& library, const ParameterTable& table,
                 const std::vector<float>& values, const std::vector<ParameterTrack>& automation) {
    OrderedJson plugin = OrderedJson::object();
    if (const ffgl::PluginInfoStruct* info = library.Info()) {
        plugin["name"] = PluginName(*info);
        plugin["id"] = PluginId(*info);
    }
    plugin["version"] = PluginVersionText(library);

    OrderedJson parameters = OrderedJson::object();
    for (size_t i = 0; i < table.Size(); ++i) {
        const ParameterInfo& parameter = table.Parameters()[i];
        // A values list shorter than the table is accepted; parameters beyond its end are left out
        // of the file.
        if (parameter.IsText() || i >= values.size()) continue;
        // Matches by index, not by pointer, so a track need not point at this table's own entry. A
        // track with a single key is passed over, and the current value from values is saved
        // instead.
        const auto track = std::find_if(automation.begin(), automation.end(), [&](const ParameterTrack& t) {
            return t.parameter && t.parameter->index == parameter.index && t.keys.size() > 1;
        });
        if (track == automation.end()) {
            parameters[parameter.name] = SavedValue(parameter, values[i]);
            continue;
        }
        OrderedJson keyframes = OrderedJson::array();
        for (const auto& [frame, value] : track->keys) {
            // nlohmann turns a braced list of pairs that start with strings into an object, so
            // each key is written as {"frame": F, "value": V}, the shape TrackOf expects.
            keyframes.push_back({{"frame", SavedFrame(frame)}, {"value", SavedValue(parameter, value)}});
        }
        parameters[parameter.name] = {{"keyframes", std::move(keyframes)}};
    }

    OrderedJson root = OrderedJson::object();
    root["plugin"] = std::move(plugin);
    root["parameters"] = std::move(parameters);
    // Built in full before the file is opened: dump throws on strings that are not UTF-8, and
    // opening first would already have emptied an existing preset.
    const std::string text = root.dump(2) + "\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write preset " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept because fclose may change errno before the message is made.
    const int writeError = errno;
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts as much as that of fwrite.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        throw std::runtime_error("cannot write preset " + path + ": " +
                                 std::strerror(written ? errno : writeError));
    }
}

}  // namespace fxhost
