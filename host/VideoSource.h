// A video file (or image sequence) read by FFmpeg as the frames fed to a plug-in: frame i of the render is
// frame i of the clip, which loops after its last frame. Frames arrive in order from one ffmpeg process
// over a pipe as straight-alpha RGBA (alpha kept where the file has it); FFmpeg also scales them when a
// different size is asked for, in premultiplied form so transparent colour does not bleed into edges.
//
// Frame() stays a pure function of its arguments: going back to an earlier frame, or asking for another
// size, starts the decoder again from the top. Not for use from two threads at once.
#pragma once

#include "FrameSource.h"
#include "Subprocess.h"
#include "VideoFile.h"

#include <string>

namespace fxhost {

class VideoSource : public FrameSource {
public:
    // Probes the file; throws std::runtime_error with one line naming it when it cannot be read.
    explicit VideoSource(const std::string& path);

    const VideoFile& Video() const { return video_; }
    // The probed count, or the frames actually decoded once the end came sooner.
    int FrameCount() const { return frameCount_; }

    Image Frame(int index, double seconds, int width, int height) const override;
    bool OwnSize(int& width, int& height) const override {
        width = video_.width;
        height = video_.height;
        return true;
    }

private:
    void StartDecoder(int width, int height) const;
    // The next frame from the decoder into `image`; false at the end of the clip.
    bool ReadNext(Image& image) const;

    VideoFile video_;
    mutable int frameCount_ = 0;
    mutable Subprocess decoder_;
    mutable int decoderWidth_ = 0;
    mutable int decoderHeight_ = 0;
    mutable int nextIndex_ = 0;  // the clip frame the decoder delivers next
    mutable Image current_;      // the last frame delivered, clip frame nextIndex_ - 1
};

}  // namespace fxhost
