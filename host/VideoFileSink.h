// Frames encoded into one video file by an ffmpeg process that reads them raw over a pipe. The process
// starts with the first frame, so a render that fails before it leaves no file behind, and a render that
// fails during it has the half-written file removed.
#pragma once

#include "FrameSink.h"
#include "Subprocess.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxhost {

class VideoFileSink : public FrameSink {
public:
    enum class Codec {
        kH264,        // .mp4: libx264, yuv420p, flattened over the background
        kProRes4444,  // .mov: prores_ks profile 4444, yuva444p10le, alpha kept
        kFfv1,        // .mkv: FFV1 on RGBA, lossless
    };

    VideoFileSink(std::string path, Codec codec, FrameSinkSettings settings);
    VideoFileSink(const VideoFileSink&) = delete;
    VideoFileSink& operator=(const VideoFileSink&) = delete;
    ~VideoFileSink() override;

    void Write(int index, const PremultipliedImage& frame) override;
    void Finish() override;
    void Abandon() override;
    std::string Summary() const override;

    // H.264 in 4:2:0 needs even sides: the size encoded for a picture of the given size.
    static int EncodedExtent(Codec codec, int extent);

private:
    void Start();
    std::vector<uint8_t> Pixels(const PremultipliedImage& frame) const;
    std::runtime_error Failure(int status) const;

    std::string path_;
    Codec codec_;
    FrameSinkSettings settings_;
    Subprocess encoder_;
    bool started_ = false;
    bool finished_ = false;
    int written_ = 0;
};

}  // namespace fxhost
