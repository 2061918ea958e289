// Where `fxhost render` writes frame N: the path as given for a single frame, or a numbered sequence.
#pragma once

#include <string>

namespace fxhost {

class FrameSequencePath {
public:
    // A path with a printf-style %d or %0Nd is used as the pattern (also for a single frame); otherwise a
    // single frame goes to the path as given and a sequence inserts _0000, _0001, ... before the extension.
    FrameSequencePath(std::string path, int frameCount);

    std::string PathOf(int index) const;

    // Empty when the path holds at most one frame-number pattern and no other '%'; otherwise why not.
    static std::string Problem(const std::string& path);
    bool HasPattern() const { return patternAt_ != std::string::npos; }

private:
    std::string path_;
    int frameCount_;
    size_t patternAt_ = std::string::npos;
    size_t patternLength_ = 0;
    int width_ = 0;  // zero-padded digits, 0 for plain %d
};

}  // namespace fxhost
