/*
 * Reads a plug-in's parameter list into plain records and turns typed text into the floats to send
 * to it. Read queries the library once; lookups and parsing then work on those records without
 * calling the plug-in again. A typed setting goes through ParseAssignment, which splits it, finds
 * the parameter through Get and Find, and hands the rest to ParseValue to be checked by type. Bad
 * input on that path ends in std::invalid_argument. Pointers and references given out point into
 * the table, so it must outlive them.
 */
#include "ParameterTable.h"

#include "PluginLibrary.h"

#include <ffgl/FFGLTypes.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fxhost {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Succeeds only if strtof uses up the whole text, and leaves value untouched otherwise. "0.5"
// passes; "0.5x", " 0.5" and "inf" do not. The leading space needs its own test because strtof
// would skip it.
bool ParseNumber(std::string_view text, float& value) {
    const std::string copy(text);
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) return false;
    char* end = nullptr;
    // strtof does not reset errno, so an older error left there would make a good number fail.
    errno = 0;
    const float parsed = std::strtof(copy.c_str(), &end);
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// Option values come back through float bits; a value typed as text goes through strtof. Both are exact for
// the small numbers options use, so the tolerance only absorbs a typed "0.1" against a computed 0.1f.
bool SameValue(float a, float b) {
    // The tolerance is 1e-6 for b up to 1 in size and grows with b above that: 0.001 for b = 1000.
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b));
}

std::string FormatNumber(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string OptionList(const ParameterInfo& parameter) {
    std::string list;
    for (const OptionInfo& option : parameter.options) {
        if (!list.empty()) list += ", ";
        list += "\"" + option.label + "\" (" + FormatNumber(option.value) + ")";
    }
    return list;
}

}  // namespace

bool ParameterInfo::IsOption() const {
    return type == ffgl::kParamOption;
}

bool ParameterInfo::IsText() const {
    return type == ffgl::kParamText || type == ffgl::kParamFile;
}

// The first option within the tolerance wins. The pointer refers to an element of options and is
// invalid once that vector changes.
const OptionInfo* ParameterInfo::OptionWithValue(float value) const {
    for (const OptionInfo& option : options) {
        if (SameValue(value, option.value)) return &option;
    }
    return nullptr;
}

std::string ParameterTypeName(uint32_t type) {
    switch (type) {
        case ffgl::kParamBoolean:
            return "boolean";
        case ffgl::kParamEvent:
            return "event";
        case ffgl::kParamRed:
            return "red";
        case ffgl::kParamGreen:
            return "green";
        case ffgl::kParamBlue:
            return "blue";
        case ffgl::kParamX:
            return "x";
        case ffgl::kParamY:
            return "y";
        case ffgl::kParamStandard:
            return "standard";
        case ffgl::kParamOption:
            return "option";
        case ffgl::kParamBuffer:
            return "buffer";
        case ffgl::kParamInteger:
            return "integer";
        case ffgl::kParamFile:
            return "file";
        case ffgl::kParamText:
            return "text";
        case ffgl::kParamHue:
            return "hue";
        case ffgl::kParamSaturation:
            return "saturation";
        case ffgl::kParamBrightness:
            return "brightness";
        case ffgl::kParamAlpha:
            return "alpha";
        default:
            return "type " + std::to_string(type);
    }
}

ParameterTable ParameterTable::Read(const PluginLibrary& library, void* instance) {
    ParameterTable table;
    const uint32_t count = library.ParameterCount();
    table.parameters_.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        ParameterInfo parameter;
        parameter.index = index;
        parameter.name = library.ParameterName(index);
        parameter.displayName = library.ParameterDisplayName(index, instance);
        if (parameter.displayName.empty()) parameter.displayName = parameter.name;
        // The type has to be stored before the default and the options are read, because IsText
        // and IsOption look at it.
        parameter.type = library.ParameterType(index);
        if (!parameter.IsText()) parameter.defaultValue = library.ParameterDefault(index);
        // Without a reported range the record keeps its initial 0 to 1, which ParseValue then
        // enforces for plain numbers.
        if (const auto range = library.ParameterRange(index)) {
            parameter.min = range->min;
            parameter.max = range->max;
        }
        if (parameter.IsOption()) {
            const uint32_t optionCount = library.OptionCount(index);
            for (uint32_t element = 0; element < optionCount; ++element) {
                parameter.options.push_back(
                    {library.OptionName(index, element), library.OptionValue(index, element)});
            }
        }
        table.parameters_.push_back(std::move(parameter));
    }
    return table;
}

const ParameterInfo* ParameterTable::Find(std::string_view name) const {
    // The exact pass comes first so that names differing just in case, such as "Mix" and "mix",
    // can both be reached.
    for (const ParameterInfo& parameter : parameters_) {
        if (parameter.name == name) return &parameter;
    }
    const ParameterInfo* match = nullptr;
    for (const ParameterInfo& parameter : parameters_) {
        if (EqualsIgnoringCase(parameter.name, name)) {
            // A second match makes the name ambiguous: "MIX" against "Mix" and "mix" gives null,
            // and Get then throws as for an unknown name.
            if (match) return nullptr;
            match = &parameter;
        }
    }
    return match;
}

const ParameterInfo& ParameterTable::Get(std::string_view name) const {
    if (const ParameterInfo* parameter = Find(name)) return *parameter;
    std::string known;
    for (const ParameterInfo& parameter : parameters_) {
        known += (known.empty() ? "" : ", ") + parameter.name;
    }
    throw std::invalid_argument(
        "unknown parameter \"" + std::string(name) + "\"" +
        (known.empty() ? " (the plug-in has no parameters)" : " (known: " + known + ")"));
}

float ParameterTable::ParseValue(const ParameterInfo& parameter, std::string_view text) {
    const std::string prefix = parameter.name + ": ";
    if (parameter.IsText()) {
        throw std::invalid_argument(prefix + "text and file parameters cannot be set from the command line");
    }
    if (parameter.IsOption()) {
        // Labels are tried before numbers, so the text "2" picks an option labelled "2" even if
        // its value is 0.
        for (const OptionInfo& option : parameter.options) {
            if (EqualsIgnoringCase(option.label, text)) return option.value;
        }
        float number = 0.0f;
        if (ParseNumber(text, number)) {
            // Returns the option's own value, not the typed number, so a small rounding difference
            // is not passed on.
            if (const OptionInfo* option = parameter.OptionWithValue(number)) return option->value;
        }
        throw std::invalid_argument(prefix + "\"" + std::string(text) + "\" is not one of the options " +
                                    OptionList(parameter));
    }
    float number = 0.0f;
    if (parameter.type == ffgl::kParamBoolean || parameter.type == ffgl::kParamEvent) {
        if (EqualsIgnoringCase(text, "true") || EqualsIgnoringCase(text, "on")) return 1.0f;
        if (EqualsIgnoringCase(text, "false") || EqualsIgnoringCase(text, "off")) return 0.0f;
        if (!ParseNumber(text, number) || (number != 0.0f && number != 1.0f)) {
            throw std::invalid_argument(prefix + "\"" + std::string(text) +
                                        "\" is not a boolean (0, 1, true, false)");
        }
        return number;
    }
    if (!ParseNumber(text, number)) {
        throw std::invalid_argument(prefix + "\"" + std::string(text) + "\" is not a number");
    }
    // The value is tested, not its spelling: "2.0" passes and "2.5" does not.
    if (parameter.type == ffgl::kParamInteger && number != std::floor(number)) {
        throw std::invalid_argument(prefix + "\"" + std::string(text) + "\" is not a whole number");
    }
    // Sorting the bounds lets a range reported in reverse work: 1 to 0 is checked as 0 to 1, both
    // ends allowed.
    const float low = std::min(parameter.min, parameter.max);
    const float high = std::max(parameter.min, parameter.max);
    if (number < low || number > high) {
        throw std::invalid_argument(prefix + std::string(text) + " is outside the range " +
                                    FormatNumber(low) + " to " + FormatNumber(high));
    }
    return number;
}

ParameterTable::Assignment ParameterTable::ParseAssignment(std::string_view text) const {
    // Splits at the first equals sign, so further ones belong to the value. An empty name is
    // refused here, while an empty value goes on to ParseValue.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        throw std::invalid_argument("\"" + std::string(text) + "\" is not NAME=VALUE");
    }
    const ParameterInfo& parameter = Get(text.substr(0, equals));
    return {&parameter, ParseValue(parameter, text.substr(equals + 1))};
}

}  // namespace fxhost
