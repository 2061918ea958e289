// One picture for every frame, resampled to the size asked for.
#pragma once

#include "FrameSource.h"

namespace fxhost {

class StillImageSource : public FrameSource {
public:
    explicit StillImageSource(Image image);

    const Image& Picture() const { return image_; }
    Image Frame(int index, double seconds, int width, int height) const override;
    bool OwnSize(int& width, int& height) const override {
        width = image_.width;
        height = image_.height;
        return true;
    }

private:
    Image image_;
};

}  // namespace fxhost
