// Reading and writing image files. Errors are std::runtime_error naming the file and the reason.
#pragma once

#include "Image.h"

#include <string>

namespace fxhost {

// Any format stb_image reads (PNG, JPEG, BMP, TGA, ...), expanded to RGBA.
Image ReadImage(const std::string& path);
void WritePng(const Image& image, const std::string& path);

}  // namespace fxhost
