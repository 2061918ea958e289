/*
 * Builds a framebuffer over textures owned elsewhere, and keeps its id and common size. A nonzero
 * id is what marks the object as ready, so creation, moving and release all keep id and size in
 * step.
 */
#include "framework/MultiTargetFramebuffer.h"

#include <utility>

#include "glhelpers/ScopedBindings.h"

namespace fx {

MultiTargetFramebuffer::MultiTargetFramebuffer(MultiTargetFramebuffer&& other) noexcept {
    *this = std::move(other);
}

MultiTargetFramebuffer& MultiTargetFramebuffer::operator=(MultiTargetFramebuffer&& other) noexcept {
    if (this != &other) {
        // The source is left with id 0, so a later Release on it deletes nothing and the
        // framebuffer has one owner.
        framebuffer = std::exchange(other.framebuffer, 0);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
    }
    return *this;
}

bool MultiTargetFramebuffer::Create(std::initializer_list<const ffglex::RenderTarget*> targets) {
    // Dropping the old framebuffer first means that each failing return below leaves the object
    // empty, even if it was ready before.
    Release();
    constexpr size_t kMaxAttachments = 8;  // the least any GL 4.1 driver offers
    if (targets.size() == 0 || targets.size() > kMaxAttachments) return false;
    const ffglex::RenderTarget& first = **targets.begin();
    for (const ffglex::RenderTarget* target : targets) {
        if (target == nullptr || !target->IsReady() || target->GetWidth() != first.GetWidth() ||
            target->GetHeight() != first.GetHeight())
            return false;
    }
    glGenFramebuffers(1, &framebuffer);
    GLenum status = 0;
    {
        ffglex::ScopedFBOBinding binding(framebuffer);
        GLenum attachments[kMaxAttachments];
        GLsizei count = 0;
        for (const ffglex::RenderTarget* target : targets) {
            // The list order fixes the shader output: three targets become attachments 0, 1 and 2,
            // and the same array then enables them as draw buffers.
            attachments[count] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachments[count], GL_TEXTURE_2D, target->GetTextureId(),
                                   0);
            ++count;
        }
        // Draw-buffer state belongs to this framebuffer object: the host's framebuffers are not touched.
        glDrawBuffers(count, attachments);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    // The size is stored only once the framebuffer is complete, so it stays 0 x 0 after a failure.
    width = first.GetWidth();
    height = first.GetHeight();
    return true;
}

void MultiTargetFramebuffer::Release() {
    // An empty object makes no GL call here, so Release can be repeated.
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    width = 0;
    height = 0;
}

}  // namespace fx
