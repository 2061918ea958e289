/*
 * Builds a texture-backed framebuffer and tracks its names, size and format. Create drops the old
 * objects first and records size and format only on success, so a failure leaves the target empty.
 * Moving hands the names over without GL calls. Destruction deletes nothing, so an owner calls
 * Release with the owning context current, or Abandon when deletion happens elsewhere.
 */
#include "glhelpers/RenderTarget.h"

#include <utility>

#include "glhelpers/ScopedBindings.h"

namespace ffglex {

RenderTarget::RenderTarget(RenderTarget&& other) noexcept {
    *this = std::move(other);
}

// The source is left with zeros, so its IsReady turns false and a later Release on it makes no GL
// call.
RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        framebuffer = std::exchange(other.framebuffer, 0);
        texture = std::exchange(other.texture, 0);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        internalFormat = std::exchange(other.internalFormat, 0);
    }
    return *this;
}

bool RenderTarget::Create(GLsizei newWidth, GLsizei newHeight, GLenum format) {
    Release();
    // The old objects are already gone here, so a size of 0 or less also empties the target.
    if (newWidth <= 0 || newHeight <= 0) return false;
    // Integer texels are read with texelFetch and take nearest filtering; the others filter linearly.
    const bool integer = format == GL_RGBA32UI;
    // GL rejects an integer internal format paired with a non-integer pixel format, even when no
    // pixels are uploaded. GL_RGBA32UI gives GL_RGBA_INTEGER and GL_UNSIGNED_INT; GL_RGBA16F gives
    // GL_RGBA and GL_FLOAT.
    const GLenum pixelFormat = integer ? GL_RGBA_INTEGER : GL_RGBA;
    const GLenum componentType = integer ? GL_UNSIGNED_INT : format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;

    glGenTextures(1, &texture);
    {
        // The texture unit that is active stays active; only its 2D binding is used and put back to 0.
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), newWidth, newHeight, 0, pixelFormat,
                     componentType, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    }
    glGenFramebuffers(1, &framebuffer);
    GLenum status = 0;
    {
        // The inner scope puts the caller's framebuffers back before the status is judged, so a
        // failed framebuffer is no longer bound by this code when it is deleted.
        ScopedFBOBinding binding(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    width = newWidth;
    height = newHeight;
    internalFormat = format;
    return true;
}

void RenderTarget::Abandon() {
    framebuffer = 0;
    texture = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}

void RenderTarget::Release() {
    // The zero tests let Create call this on an empty target without a needless GL call.
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (texture != 0) glDeleteTextures(1, &texture);
    framebuffer = 0;
    texture = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}

}  // namespace ffglex
