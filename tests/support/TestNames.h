// GoogleTest names for table cases described in words: every character that is not a letter or a digit
// becomes '_' ("tall thin" -> "tall_thin").
#pragma once

#include <cctype>
#include <string>

namespace fxtest {

inline std::string CaseName(std::string words) {
    for (char& ch : words)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return words;
}

// The name of a parameterised case whose parameter has a `what` field.
struct CaseNameOfWhat {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return CaseName(info.param.what);
    }
};

}  // namespace fxtest
