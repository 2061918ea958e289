/*
 * Binds textures and targets for drawing, with a bit mask recording which texture units need
 * clearing afterwards. Unlike a full restore, the cleanup leaves used units at texture 0 and unit
 * 0 active.
 */
#include "framework/PassDrawing.h"

namespace fx {

BoundTextures::~BoundTextures() {
    for (GLuint unit = 0; unit < 32; ++unit) {
        // After binding on units 0 and 3 the mask is 1 + 8 = 9, so only those two are cleared.
        if ((usedUnits & (1u << unit)) == 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

void BoundTextures::Bind(GLuint unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Units must be below 32 for the shift and for the cleanup loop to reach them.
    usedUnits |= 1u << unit;
}

ScopedTargetPass::ScopedTargetPass(const ffglex::RenderTarget& target) : binding(target.GetFramebufferId()) {
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
}

ScopedTargetPass::ScopedTargetPass(GLuint framebuffer, GLsizei width, GLsizei height) : binding(framebuffer) {
    glViewport(0, 0, width, height);
}

void ClearTarget(const ffglex::RenderTarget& target) {
    GLint viewport[4];
    GLfloat clearColour[4];
    // The pass constructor sets the viewport without saving it, so the old one is read before the
    // pass begins.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    {
        ScopedTargetPass pass(target);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace fx
