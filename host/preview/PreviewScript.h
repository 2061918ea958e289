// The scripted part of a preview run: parameter changes made on given frames as if their control was moved,
// and output frames saved at given frames. Parsed from "K:NAME=VALUE" and "K:FILE" texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fxhost::preview {

struct FrameAction {
    int frame = 0;
    std::string text;  // NAME=VALUE for a change, a file name for a save
};

// "K:REST" with K a whole number >= 0 and REST not empty. Throws std::invalid_argument naming `flag`.
FrameAction ParseFrameAction(std::string_view flag, std::string_view text);

class PreviewScript {
public:
    void AddChange(FrameAction change) { changes_.push_back(std::move(change)); }
    void AddSave(FrameAction save) { saves_.push_back(std::move(save)); }

    // In the order given on the command line.
    std::vector<std::string> ChangesAt(int frame) const;
    std::vector<std::string> SavesAt(int frame) const;
    const std::vector<FrameAction>& Changes() const { return changes_; }
    const std::vector<FrameAction>& Saves() const { return saves_; }

private:
    std::vector<FrameAction> changes_;
    std::vector<FrameAction> saves_;
};

}  // namespace fxhost::preview
