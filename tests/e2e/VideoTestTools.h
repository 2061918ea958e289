// What the video tests run: fxhost, ffmpeg and ffprobe as separate programs (started from argument lists
// through fxhost's own Subprocess), and the checks on the files they write.
#pragma once

#include "Image.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fxhost::test {

struct ProgramRun {
    int status = -1;     // exit code, or 128 + the signal that ended it
    std::string output;  // standard output
    std::string errors;  // standard error
};

// A fresh folder for the running test's files under the build's output folder: `area`/Suite.Test. Each test
// has its own, so tests that CTest runs side by side never share a file.
std::string FreshTestFolder(const std::string& area);

// Runs `program` (a path, or a name looked up on PATH) with `arguments` after its name.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::vector<std::string>>& environment = std::nullopt);
ProgramRun RunFxhost(const std::vector<std::string>& arguments,
                     const std::optional<std::vector<std::string>>& environment = std::nullopt);

// ffprobe's fields for the first video stream, with its packets counted (nb_read_packets): codec_name,
// profile, pix_fmt, width, height, r_frame_rate, ...
std::map<std::string, std::string> ProbeVideoStream(const std::string& path);

// Every frame of a video file as ffmpeg decodes it to straight-alpha RGBA at its own size.
std::vector<Image> DecodeVideo(const std::string& path, int width, int height);

// PNG files from `pattern` (a %04d path) made into a lossless FFV1 file at `rate`, by ffmpeg alone.
void EncodeLossless(const std::string& pattern, const std::string& rate, const std::string& path);

struct ChannelDifference {
    int max = 0;
    double mean = 0.0;
    int count = 0;  // values compared
};
// Over the channels [first, last) of the pixels where `where` (of a's pixel) holds.
template <typename Predicate>
ChannelDifference CompareChannels(const Image& a, const Image& b, int first, int last, Predicate where) {
    ChannelDifference difference;
    double sum = 0.0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        if (!where(&a.pixels[i])) continue;
        for (int c = first; c < last; ++c) {
            const int d = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
            difference.max = std::max(difference.max, d);
            sum += d;
            ++difference.count;
        }
    }
    difference.mean = difference.count ? sum / difference.count : 0.0;
    return difference;
}

}  // namespace fxhost::test
