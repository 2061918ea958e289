// One framebuffer with one colour texture (clamp to edge, no mipmaps). Move-only; GL is
// touched only by Create and Release.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    ~RenderTarget() = default;

    // GL_RGBA8 stores unsigned bytes and GL_RGBA16F and GL_RGBA32F floats, all filtered linearly; GL_RGBA32UI
    // stores unsigned integers, filtered nearest. Fails (holding nothing) when the framebuffer is incomplete.
    bool Create(GLsizei width, GLsizei height, GLenum internalFormat);
    void Release();
    // Forgets the objects without deleting them: their deletion is someone else's (another context's).
    void Abandon();

    bool IsReady() const { return framebuffer != 0; }
    GLuint GetFramebufferId() const { return framebuffer; }
    GLuint GetTextureId() const { return texture; }
    GLsizei GetWidth() const { return width; }
    GLsizei GetHeight() const { return height; }
    GLenum GetInternalFormat() const { return internalFormat; }

private:
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLenum internalFormat = 0;
};

}  // namespace ffglex
