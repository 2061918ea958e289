// The plug-in's parameters as a host lists them, read once through the metadata codes, and the parsing of
// the values a user types for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

class PluginLibrary;

struct OptionInfo {
    std::string label;
    float value = 0.0f;
};

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;  // the name when the plug-in gives no display name
    uint32_t type = 0;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    std::vector<OptionInfo> options;

    bool IsOption() const;
    // Text and file parameters carry pointers, not numbers.
    bool IsText() const;
    // The option whose value equals `value`, or null.
    const OptionInfo* OptionWithValue(float value) const;
};

// "standard", "option", "boolean", ... or "type N" for codes without a name.
std::string ParameterTypeName(uint32_t type);

class ParameterTable {
public:
    // Display names are per-instance queries: with an instance they come from it, without one the name
    // stands in.
    static ParameterTable Read(const PluginLibrary& library, void* instance = nullptr);

    const std::vector<ParameterInfo>& Parameters() const { return parameters_; }
    size_t Size() const { return parameters_.size(); }

    // Exact name first, then a unique case-insensitive match; null when neither.
    const ParameterInfo* Find(std::string_view name) const;
    // Like Find, but throws std::invalid_argument naming the known parameters.
    const ParameterInfo& Get(std::string_view name) const;

    // The value to send with code 8 for the text a user typed: a number in the parameter's range, "true" or
    // "false" for booleans, and for options a value of one option or its label (case-insensitive). Throws
    // std::invalid_argument with a message that names the parameter.
    static float ParseValue(const ParameterInfo& parameter, std::string_view text);

    struct Assignment {
        const ParameterInfo* parameter;
        float value;
    };
    // "NAME=VALUE", as given to `fxhost render --set`.
    Assignment ParseAssignment(std::string_view text) const;

private:
    std::vector<ParameterInfo> parameters_;
};

}  // namespace fxhost
