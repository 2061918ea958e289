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
};

}  // namespace fxhost
