/*
 * Holds the values the host edits and the effect program reads. The base class stores one float
 * with its default; subclasses add a range or a list of labels. Range limits are reported but not
 * enforced, whereas an option filters what SetValue receives.
 */
#include "ffgl/ffglqs/Param.h"

#include <cmath>

namespace ffglqs {

Param::Param(std::string name, uint32_t type, float defaultValue)
    : name(std::move(name)), type(type), defaultValue(defaultValue), value(defaultValue) {
    // Copies from the member, because the constructor's argument of the same name has already been
    // moved from.
    displayName = this->name;
}

ParamRange::ParamRange(std::string name, float defaultValue, float minimum, float maximum)
    : Param(std::move(name), ffgl::kParamStandard, defaultValue), minimum(minimum), maximum(maximum) {}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, float minimum,
                                               float maximum) {
    return std::make_shared<ParamRange>(std::move(name), defaultValue, minimum, maximum);
}

ParamOption::ParamOption(std::string name, std::vector<std::string> labels, int defaultIndex)
    : Param(std::move(name), ffgl::kParamOption, static_cast<float>(defaultIndex)),
      labels(std::move(labels)) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 int defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

void ParamOption::SetValue(float newValue) {
    // Fractional values are kept: every reader rounds to its own rule. Anything that cannot name an
    // option falls back to the first one.
    const bool usable = std::isfinite(newValue) && newValue >= 0.0f &&
                        std::trunc(newValue) < static_cast<float>(labels.size());
    // With three labels 2.7 is stored as 2.7, since it truncates to 2, while 3.0 becomes 0.
    Param::SetValue(usable ? newValue : 0.0f);
}

float ParamOption::GetMax() const {
    // The size is unsigned, so subtracting 1 from an empty list would wrap.
    return labels.empty() ? 0.0f : static_cast<float>(labels.size() - 1);
}

}  // namespace ffglqs
