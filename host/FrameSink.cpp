/*
 * Picks the writer for rendered frames from the output path's extension. Open runs CheckPath
 * first, so a bad path throws before a sink is constructed, and both use the same extension lookup
 * and so agree on what counts as a video. CheckPath can also be called alone, ahead of a long
 * render.
 */
#include "FrameSink.h"

#include "FfmpegProgram.h"
#include "FrameSequencePath.h"
#include "PngSequenceSink.h"
#include "VideoFileSink.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace fxhost {
namespace {

// Makes "clip.MP4" and "clip.mp4" equal. The cast to unsigned char is needed because std::tolower
// is undefined for negative char values.
std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// An empty result means "not a video", which covers .png as well as unsupported extensions;
// callers must tell these apart.
std::optional<VideoFileSink::Codec> VideoCodecFor(const std::string& extension) {
    if (extension == ".mp4") return VideoFileSink::Codec::kH264;
    if (extension == ".mov") return VideoFileSink::Codec::kProRes4444;
    if (extension == ".mkv") return VideoFileSink::Codec::kFfv1;
    return std::nullopt;
}

}  // namespace

std::string FrameSink::SupportedOutputs() {
    return ".png (one file or a numbered sequence), .mp4 (H.264), .mov (ProRes 4444 with alpha), "
           ".mkv (FFV1, lossless)";
}

void FrameSink::CheckPath(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".png") {
        const std::string problem = FrameSequencePath::Problem(path);
        if (!problem.empty()) throw std::invalid_argument("--out: " + problem);
        return;
    }
    if (!VideoCodecFor(extension))
        throw std::invalid_argument("cannot write \"" + path + "\": the supported outputs are " +
                                    SupportedOutputs());
    if (path.find('%') != std::string::npos)
        throw std::invalid_argument("--out: a video file is one file and takes no '%' pattern: \"" + path +
                                    "\"");
    // The result is dropped: the call is here for the exception it raises when FFmpeg cannot be
    // found.
    FfmpegProgram("ffmpeg");
}

std::unique_ptr<FrameSink> FrameSink::Open(const std::string& path, const FrameSinkSettings& settings) {
    CheckPath(path);
    if (const auto codec = VideoCodecFor(LowerExtension(path)))
        return std::make_unique<VideoFileSink>(path, *codec, settings);
    // CheckPath has let through nothing but video extensions and .png, so what is left here is a
    // PNG path.
    return std::make_unique<PngSequenceSink>(path, settings.frameCount);
}

void FrameSink::CreateParentFolder(const std::string& file) {
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // A bare file name such as "clip.mp4" has no parent, and there is nothing to create. Folders
    // that already exist are not an error either.
    if (parent.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        throw std::runtime_error("cannot create the output folder " + parent.string() + ": " +
                                 error.message());
}

}  // namespace fxhost
