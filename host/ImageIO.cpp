#include "ImageIO.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace fxhost {

Image ReadImage(const std::string& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &width, &height, &channels, 4),
                                                   stbi_image_free);
    if (!data) {
        const char* reason = stbi_failure_reason();
        throw std::runtime_error("cannot read image " + path + ": " + (reason ? reason : "unknown reason"));
    }
    Image image(width, height);
    std::memcpy(image.pixels.data(), data.get(), image.pixels.size());
    return image;
}

void WritePng(const Image& image, const std::string& path) {
    if (image.Empty()) throw std::runtime_error("cannot write " + path + ": the image is empty");
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace fxhost
