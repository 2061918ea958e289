#include "FrameSequencePath.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace fxhost {

FrameSequencePath::FrameSequencePath(std::string path, int frameCount)
    : path_(std::move(path)), frameCount_(frameCount) {
    for (size_t at = path_.find('%'); at != std::string::npos; at = path_.find('%', at + 1)) {
        size_t end = at + 1;
        int width = 0;
        if (end < path_.size() && path_[end] == '0') ++end;
        while (end < path_.size() && std::isdigit(static_cast<unsigned char>(path_[end]))) {
            width = width * 10 + (path_[end] - '0');
            ++end;
        }
        if (end < path_.size() && path_[end] == 'd' && width <= 16) {
            patternAt_ = at;
            patternLength_ = end + 1 - at;
            width_ = width;
            return;
        }
    }
}

std::string FrameSequencePath::PathOf(int index) const {
    char digits[32];
    if (HasPattern()) {
        std::snprintf(digits, sizeof digits, "%0*d", width_, index);
        std::string result = path_;
        return result.replace(patternAt_, patternLength_, digits);
    }
    if (frameCount_ <= 1) return path_;
    std::snprintf(digits, sizeof digits, "_%04d", index);
    const std::filesystem::path path(path_);
    std::filesystem::path numbered =
        path.parent_path() / (path.stem().string() + digits + path.extension().string());
    return numbered.string();
}

}  // namespace fxhost
