// Frames as PNG files with straight alpha: the path itself for a single frame, otherwise a numbered
// sequence. Missing folders are made on the way.
#pragma once

#include "FrameSequencePath.h"
#include "FrameSink.h"

namespace fxhost {

class PngSequenceSink : public FrameSink {
public:
    PngSequenceSink(const std::string& path, int frameCount);

    void Write(int index, const PremultipliedImage& frame) override;
    void Finish() override {}
    std::string Summary() const override;

private:
    FrameSequencePath paths_;
    int written_ = 0;
};

}  // namespace fxhost
