/*
 * Saves a GL binding in each constructor and writes it back in the destructor. The values live in
 * the scope object, so nested scopes must end in reverse order, as local variables do. The context
 * must be the same at both ends.
 */
#include "glhelpers/ScopedBindings.h"

namespace ffglex {

ScopedFBOBinding::ScopedFBOBinding(GLuint framebuffer) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    // GL_FRAMEBUFFER sets the draw and read bindings together; the two were saved apart because a
    // caller may have them on different framebuffers.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFBOBinding::~ScopedFBOBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ScopedViewport::ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    glGetIntegerv(GL_VIEWPORT, previous);
    glViewport(x, y, width, height);
}

ScopedViewport::~ScopedViewport() {
    glViewport(previous[0], previous[1], previous[2], previous[3]);
}

ScopedSamplerActivation::ScopedSamplerActivation(GLuint unit) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glActiveTexture(GL_TEXTURE0 + unit);
}

ScopedSamplerActivation::~ScopedSamplerActivation() {
    glActiveTexture(static_cast<GLenum>(previousUnit));
}

Scoped2DTextureBinding::Scoped2DTextureBinding(GLuint texture) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Acts on the unit active now, so the unit active at construction must be active again by this
// point.
Scoped2DTextureBinding::~Scoped2DTextureBinding() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
}

ScopedTextureUnits::ScopedTextureUnits() {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousActive);
}

ScopedTextureUnits::~ScopedTextureUnits() {
    for (GLuint unit = 0; unit < kUnits; ++unit) {
        // Units that Bind never touched have no saved texture and are left alone.
        if ((usedUnits & (1u << unit)) == 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTextures[unit]));
    }
    glActiveTexture(static_cast<GLenum>(previousActive));
}

void ScopedTextureUnits::Bind(GLuint unit, GLuint texture) {
    // Keeps the index inside the array and the shift within the 32 bits of usedUnits; a larger
    // unit is ignored.
    if (unit >= kUnits) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    // Only the first Bind on a unit saves its texture. If unit 3 held texture 7, binding 10 and
    // then 11 sets bit 8 once, and 7 comes back at the end.
    if ((usedUnits & (1u << unit)) == 0) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTextures[unit]);
        usedUnits |= 1u << unit;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

ScopedShaderBinding::ScopedShaderBinding(GLuint program) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glUseProgram(program);
}

ScopedShaderBinding::~ScopedShaderBinding() {
    glUseProgram(static_cast<GLuint>(previousProgram));
}

ScopedVAOBinding::ScopedVAOBinding(GLuint vertexArray) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    // The array buffer binding is not part of a vertex array, so it is saved separately for
    // callers that bind a buffer inside the scope, as ScreenQuad::Initialise does.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousArrayBuffer);
    glBindVertexArray(vertexArray);
}

ScopedVAOBinding::~ScopedVAOBinding() {
    glBindVertexArray(static_cast<GLuint>(previousVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousArrayBuffer));
}

}  // namespace ffglex
