// Where the pictures fed to a plug-in come from: a built-in demo clip or an image file.
#pragma once

#include "Image.h"

namespace fxhost {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The picture for frame `index` shown at `seconds` of host time, at the given size. A pure function of
    // its arguments, so renders repeat exactly.
    virtual Image Frame(int index, double seconds, int width, int height) const = 0;
    // The size the pictures have of their own (an image's or a video's), which a command takes when no
    // size is given; false for sources that draw at any size, such as the demo clips.
    virtual bool OwnSize(int& width, int& height) const {
        (void)width;
        (void)height;
        return false;
    }
};

}  // namespace fxhost
