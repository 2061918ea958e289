/*
 * Answers every frame request from one stored picture, whatever the index or time.
 */
#include "StillImageSource.h"

#include <utility>

namespace fxhost {

StillImageSource::StillImageSource(Image image) : image_(std::move(image)) {}

Image StillImageSource::Frame(int /*index*/, double /*seconds*/, int width, int height) const {
    return Resize(image_, width, height);
}

}  // namespace fxhost
