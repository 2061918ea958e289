/*
 * Splits FRAME:VALUE texts into a frame number and the remaining text, and finds stored actions by
 * exact frame number. Lookups consume nothing, so asking again for a frame gives the same answer.
 */
#include "PreviewScript.h"

#include <cctype>
#include <stdexcept>

namespace fxhost::preview {

FrameAction ParseFrameAction(std::string_view flag, std::string_view text) {
    const size_t colon = text.find(':');
    // Only the first colon splits: "12:a:b" gives frame 12 and text "a:b". Without a colon the
    // number is empty and is rejected below.
    const std::string_view number = text.substr(0, colon == std::string_view::npos ? 0 : colon);
    // Nine digits at most, so std::stoi cannot overflow a 32-bit int.
    bool digits = !number.empty() && number.size() <= 9;
    for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || colon + 1 >= text.size()) {
        throw std::invalid_argument(std::string(flag) +
                                    " takes FRAME:VALUE with a frame number >= 0, not \"" +
                                    std::string(text) + "\"");
    }
    return {std::stoi(std::string(number)), std::string(text.substr(colon + 1))};
}

std::vector<std::string> PreviewScript::ChangesAt(int frame) const {
    std::vector<std::string> texts;
    for (const FrameAction& change : changes_)
        if (change.frame == frame) texts.push_back(change.text);
    return texts;
}

std::vector<std::string> PreviewScript::SavesAt(int frame) const {
    std::vector<std::string> paths;
    for (const FrameAction& save : saves_)
        if (save.frame == frame) paths.push_back(save.text);
    return paths;
}

}  // namespace fxhost::preview
