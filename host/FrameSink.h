// Where rendered frames go, chosen by the output path's extension:
//   .png   a PNG file, or a numbered sequence (see FrameSequencePath), straight alpha as drawn
//   .mp4   H.264 (libx264, yuv420p), flattened over a background, for players and sharing
//   .mov   ProRes 4444 with alpha (prores_ks, yuva444p10le), for editing and compositing
//   .mkv   FFV1 lossless RGBA, for exact round trips
// The video files are written by an ffmpeg process fed raw frames over a pipe.
#pragma once

#include "Background.h"
#include "Image.h"

#include <memory>
#include <string>

namespace fxhost {

struct FrameSinkSettings {
    int width = 0;
    int height = 0;
    int frameCount = 1;              // a PNG path names one file for one frame, a sequence otherwise
    std::string frameRate = "30/1";  // a video's rate, exact: "30000/1001"
    Background background = Background::Colour(0, 0, 0);  // under the picture where alpha cannot go
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // Checks a path before anything is rendered: a supported extension, no stray '%', and for a video,
    // FFmpeg on PATH. Throws std::invalid_argument (or std::runtime_error for FFmpeg) in one line.
    static void CheckPath(const std::string& path);
    // The sink for `path`; nothing is created on disk before the first Write.
    static std::unique_ptr<FrameSink> Open(const std::string& path, const FrameSinkSettings& settings);
    // "the supported outputs are ..." for error messages.
    static std::string SupportedOutputs();

    // Frames come in order from 0, at the settings' size. Throws std::runtime_error naming the file.
    virtual void Write(int index, const PremultipliedImage& frame) = 0;
    // Completes the output after the last frame. Throws std::runtime_error naming the file.
    virtual void Finish() = 0;
    // After a failed render: stops writing and removes a half-written video file.
    virtual void Abandon() {}
    // One line for the user: what was written where.
    virtual std::string Summary() const = 0;

protected:
    // Makes the folders above `file`; throws std::runtime_error saying which cannot be made.
    static void CreateParentFolder(const std::string& file);
};

}  // namespace fxhost
