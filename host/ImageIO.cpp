/*
 * Loads image files into RGBA pictures and writes pictures out as PNG, reporting failures as
 * exceptions that name the path. Writing encodes the whole PNG in memory before the file is
 * opened, so an encoder failure leaves an existing file untouched.
 */
#include "ImageIO.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fxhost {

Image ReadImage(const std::string& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument asks for four channels whatever the file holds, so the buffer matches
    // Image's layout; an image without alpha comes back opaque. The pointer frees the buffer even
    // if a later step throws.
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
    // Encoded in memory and written here, so a failure can say why (permission, no space, a folder).
    std::vector<unsigned char> bytes;
    // The encoder may hand over its output in several pieces, so each is added at the end.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* first = static_cast<const unsigned char*>(data);
        out->insert(out->end(), first, first + size);
    };
    if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.pixels.data(),
                                image.width * 4)) {
        throw std::runtime_error("cannot write " + path + ": the PNG encoder failed");
    }
    const auto failure = [&](int error) {
        return std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    };
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw failure(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved now because fclose may overwrite errno.
    int error = errno;
    // Buffered bytes reach the file at the close: a full disk shows here.
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return;
    // When the close fails, its error replaces the one saved from the write.
    if (!closed) error = errno;
    // Removes the incomplete file. EIO stands in when no error code was set, so the message does
    // not report success.
    std::remove(path.c_str());
    throw failure(error != 0 ? error : EIO);
}

}  // namespace fxhost
