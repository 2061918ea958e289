/*
 * Plays the host's part in rendering a frame: uploads a premultiplied picture to an input texture,
 * hands a plug-in a cleared framebuffer to draw into, and reads the result back as floats.
 * SetOutputSize must come before Process and ReadPremultiplied, which throw without a framebuffer.
 * Pictures hold the top row first and GL the bottom row, so upload and readback each flip the
 * rows. The GL work needs a current context, and the texture and framebuffer names are kept
 * between frames until Release.
 */
#include "FrameRenderer.h"

#include "PluginLibrary.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fxhost {
namespace {

GLenum InternalFormat(TextureFormat format) {
    switch (format) {
        case TextureFormat::kRgba8:
            return GL_RGBA8;
        case TextureFormat::kRgba16F:
            return GL_RGBA16F;
        case TextureFormat::kRgba32F:
            return GL_RGBA32F;
    }
    return GL_RGBA8;
}

// Errors raised before the host's own calls belong to whoever made them (a plug-in); the host reports only
// its own.
void DiscardPendingGlErrors() {
    // Each call may return a different recorded error, hence the loop. The limit ends it even if
    // glGetError never reports GL_NO_ERROR, as can happen without a usable context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Callers discard pending errors before their own GL calls, so what is found here comes from the
// named step. Only the first error is reported.
void ThrowOnGlError(const char* step) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", error);
        throw std::runtime_error(std::string(step) + " failed (GL error " + code + ")");
    }
}

void AllocateTexture(GLuint texture, TextureFormat format, int width, int height) {
    // Zero-filled, so a padded texture holds transparent black outside the picture.
    const std::vector<float> zeros(static_cast<size_t>(width) * height * 4, 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The data is passed as floats whatever the internal format; GL converts it, so the three
    // formats share this path.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(InternalFormat(format)), width, height, 0, GL_RGBA,
                 GL_FLOAT, zeros.data());
    // The default minifying filter expects mipmaps, and with only level 0 present the texture
    // would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

int HardwareExtent(int extent, TextureSizing sizing) {
    switch (sizing) {
        case TextureSizing::kExact:
            return extent;
        case TextureSizing::kMultipleOf64:
            // Rounds up: 1080 becomes 1143 / 64 = 17, times 64 = 1088, while 1920 is already a
            // multiple and stays.
            return (extent + 63) / 64 * 64;
        case TextureSizing::kPowerOfTwo: {
            // Gives the smallest power not below the extent: 1080 becomes 2048 and 1024 stays
            // 1024.
            int power = 1;
            while (power < extent) power *= 2;
            return power;
        }
    }
    return extent;
}

// For an unknown word the result is false and `sizing` keeps the caller's value;
// ParseTextureFormat follows the same rule.
bool ParseTextureSizing(const std::string& text, TextureSizing& sizing) {
    if (text == "exact")
        sizing = TextureSizing::kExact;
    else if (text == "pad64")
        sizing = TextureSizing::kMultipleOf64;
    else if (text == "pow2")
        sizing = TextureSizing::kPowerOfTwo;
    else
        return false;
    return true;
}

bool ParseTextureFormat(const std::string& text, TextureFormat& format) {
    if (text == "rgba8")
        format = TextureFormat::kRgba8;
    else if (text == "rgba16f")
        format = TextureFormat::kRgba16F;
    else if (text == "rgba32f")
        format = TextureFormat::kRgba32F;
    else
        return false;
    return true;
}

void FrameRenderer::SetInput(const Image& picture) {
    const PremultipliedImage premultiplied = Premultiply(picture);
    SetInput(premultiplied);
}

void FrameRenderer::SetInput(const PremultipliedImage& picture) {
    if (picture.width <= 0 || picture.height <= 0) throw std::invalid_argument("FrameRenderer: empty input");
    UploadPremultiplied(picture.pixels.data(), picture.width, picture.height);
}

// Expects width * height * 4 floats, top row first. The texture is reallocated only when the
// picture or its padded size changes; otherwise the upload overwrites every picture texel and the
// padding is still zero.
void FrameRenderer::UploadPremultiplied(const float* pixels, int width, int height) {
    DiscardPendingGlErrors();
    const int hardwareWidth = HardwareExtent(width, options_.inputSizing);
    const int hardwareHeight = HardwareExtent(height, options_.inputSizing);
    if (!inputTexture_) glGenTextures(1, &inputTexture_);
    // A picture that shrinks inside the same allocation would leave the old one around it.
    if (hardwareWidth != inputHardwareWidth_ || hardwareHeight != inputHardwareHeight_ ||
        width != inputWidth_ || height != inputHeight_) {
        // With 64-pixel padding, widths 1920 and 1900 both need 1920 texels; without this, 20
        // columns of the wider picture would stay visible beside the narrower one.
        AllocateTexture(inputTexture_, options_.inputFormat, hardwareWidth, hardwareHeight);
        inputHardwareWidth_ = hardwareWidth;
        inputHardwareHeight_ = hardwareHeight;
    }
    inputWidth_ = width;
    inputHeight_ = height;

    // Files keep the top row first; GL's row 0 is the bottom.
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    std::vector<float> flipped(rowFloats * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&flipped[rowFloats * (height - 1 - y)], pixels + rowFloats * y,
                    rowFloats * sizeof(float));
    }
    glBindTexture(GL_TEXTURE_2D, inputTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The picture starts at texel (0, 0), the bottom-left corner, so padding lies to its right and
    // above it.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, flipped.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ThrowOnGlError("uploading the input texture");
}

ffgl::FFGLTextureStruct FrameRenderer::InputTexture() const {
    // Both sizes are passed on because the picture may fill only part of the texture: at 1080 rows
    // in 1088, its top edge is at v = 1080 / 1088, not 1.
    return {static_cast<uint32_t>(inputWidth_), static_cast<uint32_t>(inputHeight_),
            static_cast<uint32_t>(inputHardwareWidth_), static_cast<uint32_t>(inputHardwareHeight_),
            inputTexture_};
}

void FrameRenderer::SetOutputSize(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("FrameRenderer: empty output size");
    // Repeating the current size costs nothing and keeps the framebuffer's contents, so this can
    // be called before each frame.
    if (framebuffer_ && width == outputWidth_ && height == outputHeight_) return;
    DiscardPendingGlErrors();
    if (!outputTexture_) glGenTextures(1, &outputTexture_);
    if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
    AllocateTexture(outputTexture_, options_.outputFormat, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Unbound before either check can throw, so a failure does not leave this framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("the host framebuffer is incomplete");
    ThrowOnGlError("creating the host framebuffer");
    // Recorded only after both checks pass, so the early return above does not take a failed new
    // size for the current one.
    outputWidth_ = width;
    outputHeight_ = height;
}

ffgl::FFGLViewportStruct FrameRenderer::Viewport() const {
    return {0, 0, static_cast<uint32_t>(outputWidth_), static_cast<uint32_t>(outputHeight_)};
}

// Sets a known starting state for the plug-in, whatever an earlier one left bound. The output
// framebuffer stays bound afterwards.
void FrameRenderer::BindHostState() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, outputWidth_, outputHeight_);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

ffgl::FFResult FrameRenderer::Process(const PluginLibrary& library, void* instance) const {
    if (!framebuffer_) throw std::logic_error("FrameRenderer::Process before SetOutputSize");
    BindHostState();
    // Transparent black, so a plug-in that draws nothing leaves an empty picture and not the
    // previous frame.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The input description and its pointer array live on this stack frame, so they are valid only
    // during the ProcessOpenGL call. Without an input the plug-in gets a count of 0 and a null
    // array.
    ffgl::FFGLTextureStruct input = InputTexture();
    ffgl::FFGLTextureStruct* inputs[1] = {&input};
    const ffgl::ProcessOpenGLStruct process{HasInput() ? 1u : 0u, HasInput() ? inputs : nullptr,
                                            framebuffer_};
    return library.ProcessOpenGL(instance, process);
}

PremultipliedImage FrameRenderer::ReadPremultiplied() const {
    if (!framebuffer_) throw std::logic_error("FrameRenderer::ReadPremultiplied before SetOutputSize");
    DiscardPendingGlErrors();
    PremultipliedImage bottomUp(outputWidth_, outputHeight_);
    // The read binding is saved and put back, so reading a frame does not disturb the caller's
    // framebuffer state.
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, outputWidth_, outputHeight_, GL_RGBA, GL_FLOAT, bottomUp.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    ThrowOnGlError("reading the host framebuffer");
    PremultipliedImage result(outputWidth_, outputHeight_);
    const size_t rowFloats = static_cast<size_t>(outputWidth_) * 4;
    for (int y = 0; y < outputHeight_; ++y) {
        // Undoes GL's bottom-up order: with 4 rows, result row 0 comes from row 3.
        std::memcpy(&result.pixels[rowFloats * y], &bottomUp.pixels[rowFloats * (outputHeight_ - 1 - y)],
                    rowFloats * sizeof(float));
    }
    return result;
}

Image FrameRenderer::Read() const {
    return Unpremultiply(ReadPremultiplied());
}

// Needs the context that owns these objects to be current; names that are 0 are skipped, so
// repeating the call is harmless. The sizes must be cleared too: if the old input size still
// matched, the next upload would skip allocation and write into a new texture without storage.
void FrameRenderer::Release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (outputTexture_) glDeleteTextures(1, &outputTexture_);
    if (inputTexture_) glDeleteTextures(1, &inputTexture_);
    framebuffer_ = outputTexture_ = inputTexture_ = 0;
    inputWidth_ = inputHeight_ = inputHardwareWidth_ = inputHardwareHeight_ = 0;
    outputWidth_ = outputHeight_ = 0;
}

}  // namespace fxhost
