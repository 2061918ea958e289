// What a command feeds the plug-in, chosen the same way everywhere: the image or video at --input (a still
// image by its extension, anything else through FFmpeg, image-sequence patterns included), otherwise the
// built-in clip named by --demo.
#pragma once

#include "FrameSource.h"

#include <memory>
#include <string>

namespace fxhost {

struct InputClip {
    std::unique_ptr<FrameSource> source;
    std::string description;  // "demo clip dancer", "clip.mp4"
    // A video's own length and rate; 0 and empty for stills and the demo clips, which have neither.
    int frameCount = 0;
    double framesPerSecond = 0.0;
    std::string frameRate;  // exact, e.g. "30000/1001"
};

// Throws std::invalid_argument for an unknown clip name (naming the known ones) and std::runtime_error with
// one line for a file that cannot be read.
InputClip OpenInputClip(const std::string& inputPath, const std::string& demoName);

}  // namespace fxhost
