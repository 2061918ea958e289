/*
 * Points descriptor 2 at a temporary file and later restores it from a duplicate. A non-null file_
 * marks a capture still running, so the destructor does nothing after Finish() and a second
 * Finish() returns empty text.
 */
#include "StandardErrorCapture.h"

#include <unistd.h>

#include <stdexcept>

namespace fxhost::cli {

StandardErrorCapture::StandardErrorCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ != nullptr ? dup(STDERR_FILENO) : -1;
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        if (file_ != nullptr) std::fclose(file_);
        throw std::runtime_error("cannot capture standard error");
    }
}

StandardErrorCapture::~StandardErrorCapture() {
    if (file_ == nullptr) return;
    const std::string text = Finish();
    std::fputs(text.c_str(), stderr);
}

std::string StandardErrorCapture::Finish() {
    if (file_ == nullptr) return {};
    // Anything still buffered in stderr must reach the file before descriptor 2 moves back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, count);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

}  // namespace fxhost::cli
