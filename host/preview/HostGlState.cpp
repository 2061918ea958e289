/*
 * Sets each piece of state to a fixed value without reading what it was before.
 */
#include "HostGlState.h"

#include <GL/glew.h>

namespace fxhost::preview {

void RestoreContextDefaults() {
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_PRIMITIVE_RESTART);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindSampler(0, 0);
    // glBindTexture acts on the active unit, so unit 0 is selected first; texture bindings on
    // other units stay as they are.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace fxhost::preview
