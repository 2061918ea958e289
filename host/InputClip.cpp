/*
 * Turns two command-line strings into one frame source with its description and rates; a non-empty
 * path wins, and the demo name is then not looked at, so an unknown one is reported only when no
 * path is given.
 */
#include "InputClip.h"

#include "DemoClip.h"
#include "ImageIO.h"
#include "StillImageSource.h"
#include "VideoFile.h"
#include "VideoSource.h"

#include <filesystem>
#include <stdexcept>

namespace fxhost {

InputClip OpenInputClip(const std::string& inputPath, const std::string& demoName) {
    InputClip clip;
    if (!inputPath.empty()) {
        clip.description = std::filesystem::path(inputPath).filename().string();
        if (VideoFile::IsStillImagePath(inputPath)) {
            clip.source = std::make_unique<StillImageSource>(ReadImage(inputPath));
            return clip;
        }
        auto video = std::make_unique<VideoSource>(inputPath);
        // Length and rates are read before the move below, which leaves video null.
        clip.frameCount = video->FrameCount();
        clip.framesPerSecond = video->Video().framesPerSecond;
        clip.frameRate = video->Video().frameRate;
        clip.source = std::move(video);
        return clip;
    }
    clip.source = DemoClip::Named(demoName);
    // A null source is how an unknown name shows; the exception lists the known ones.
    if (!clip.source) {
        std::string names;
        for (const std::string& name : DemoClip::Names()) names += (names.empty() ? "" : ", ") + name;
        throw std::invalid_argument("unknown demo clip \"" + demoName + "\" (known: " + names + ")");
    }
    clip.description = "demo clip " + demoName;
    return clip;
}

}  // namespace fxhost
