// Parameters as the host sees them: a name (also the name of the effect program's float uniform), a display
// name, an FFGL type and a current value. Ranged floats report their range; option lists their labels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, uint32_t type, float defaultValue);
    virtual ~Param() = default;

    const std::string& GetName() const { return name; }
    const std::string& GetDisplayName() const { return displayName; }
    void SetDisplayName(std::string text) { displayName = std::move(text); }
    uint32_t GetType() const { return type; }
    float GetDefault() const { return defaultValue; }
    float GetValue() const { return value; }
    virtual void SetValue(float newValue) { value = newValue; }
    virtual float GetMin() const { return 0.0f; }
    virtual float GetMax() const { return 1.0f; }
    // Ranged and option parameters become a float uniform of the effect program.
    bool IsFloatUniform() const { return type == ffgl::kParamStandard || type == ffgl::kParamOption; }

private:
    std::string name;
    std::string displayName;
    uint32_t type;
    float defaultValue;
    float value;
};

class ParamRange : public Param {
public:
    ParamRange(std::string name, float defaultValue, float minimum, float maximum);
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, float minimum,
                                              float maximum);

    float GetMin() const override { return minimum; }
    float GetMax() const override { return maximum; }

private:
    float minimum;
    float maximum;
};

class ParamOption : public Param {
public:
    ParamOption(std::string name, std::vector<std::string> labels, int defaultIndex);
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                               int defaultIndex);

    // Stores the raw value; an index at or beyond the option count, a negative one or NaN stores 0.
    void SetValue(float newValue) override;
    float GetMin() const override { return 0.0f; }
    float GetMax() const override;

    size_t GetOptionCount() const { return labels.size(); }
    const std::string& GetOptionLabel(size_t index) const { return labels[index]; }
    float GetOptionValue(size_t index) const { return static_cast<float>(index); }

private:
    std::vector<std::string> labels;
};

}  // namespace ffglqs
