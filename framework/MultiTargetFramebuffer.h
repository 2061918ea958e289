// One framebuffer that draws into the textures of several render targets at once, so a pass that computes
// more than four values per texel runs its work once. The targets stay owned by their holders; this handle
// owns only the framebuffer. Move-only; GL is touched only by Create and Release.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

#include "glhelpers/RenderTarget.h"

namespace fx {

class MultiTargetFramebuffer {
public:
    MultiTargetFramebuffer() = default;
    MultiTargetFramebuffer(const MultiTargetFramebuffer&) = delete;
    MultiTargetFramebuffer& operator=(const MultiTargetFramebuffer&) = delete;
    MultiTargetFramebuffer(MultiTargetFramebuffer&& other) noexcept;
    MultiTargetFramebuffer& operator=(MultiTargetFramebuffer&& other) noexcept;
    ~MultiTargetFramebuffer() = default;

    // Attaches the targets' textures as colour attachments 0, 1, ... in order; every target must be ready and
    // of one size. False (holding nothing) otherwise or when the framebuffer is incomplete.
    bool Create(std::initializer_list<const ffglex::RenderTarget*> targets);
    void Release();

    bool IsReady() const { return framebuffer != 0; }
    GLuint GetFramebufferId() const { return framebuffer; }
    GLsizei GetWidth() const { return width; }
    GLsizei GetHeight() const { return height; }

private:
    GLuint framebuffer = 0;
    GLsizei width = 0;
    GLsizei height = 0;
};

}  // namespace fx
