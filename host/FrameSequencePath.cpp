/*
 * Turns an output path and a frame index into a file name. The constructor finds the first
 * frame-number pattern once and keeps its position, length and width, which PathOf then uses for
 * each index. Problem applies the same pattern parser on its own, so a caller can reject a path
 * before constructing anything.
 */
#include "FrameSequencePath.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace fxhost {

namespace {

// The length of a %d or %0Nd (N up to 16) at `at`, or 0 when there is none.
size_t PatternLength(const std::string& path, size_t at, int* width) {
    size_t end = at + 1;
    int digits = 0;
    if (end < path.size() && path[end] == '0') ++end;
    // Stopping once the value passes 16 keeps it from overflowing on a long run of digits:
    // "%0100d" stops at 100 and is refused below.
    while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end])) && digits <= 16) {
        digits = digits * 10 + (path[end] - '0');
        ++end;
    }
    if (end >= path.size() || path[end] != 'd' || digits > 16) return 0;
    if (width) *width = digits;
    return end + 1 - at;
}

}  // namespace

FrameSequencePath::FrameSequencePath(std::string path, int frameCount)
    : path_(std::move(path)), frameCount_(frameCount) {
    for (size_t at = path_.find('%'); at != std::string::npos; at = path_.find('%', at + 1)) {
        // The width is stored only on a match; a '%' that starts no pattern is passed over.
        if (const size_t length = PatternLength(path_, at, &width_)) {
            patternAt_ = at;
            patternLength_ = length;
            return;
        }
    }
}

std::string FrameSequencePath::Problem(const std::string& path) {
    int patterns = 0;
    for (size_t at = path.find('%'); at != std::string::npos; at = path.find('%', at + 1)) {
        const size_t length = PatternLength(path, at, nullptr);
        if (length == 0) return "only a frame-number pattern such as %04d may hold a '%': \"" + path + "\"";
        if (++patterns > 1) return "one frame-number pattern at most: \"" + path + "\"";
        // Moves to the pattern's last character, so the search resumes just behind it.
        at += length - 1;
    }
    return "";
}

std::string FrameSequencePath::PathOf(int index) const {
    char digits[32];
    if (HasPattern()) {
        std::snprintf(digits, sizeof digits, "%0*d", width_, index);
        std::string result = path_;
        return result.replace(patternAt_, patternLength_, digits);
    }
    if (frameCount_ <= 1) return path_;
    // Four digits is a minimum: "out/clip.png" gives "out/clip_0007.png" for 7 and
    // "out/clip_12345.png" for 12345.
    std::snprintf(digits, sizeof digits, "_%04d", index);
    const std::filesystem::path path(path_);
    std::filesystem::path numbered =
        path.parent_path() / (path.stem().string() + digits + path.extension().string());
    return numbered.string();
}

}  // namespace fxhost
