#include "glhelpers/ScopedBindings.h"

namespace ffglex {

ScopedFBOBinding::ScopedFBOBinding(GLuint framebuffer) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFBOBinding::~ScopedFBOBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ScopedSamplerActivation::ScopedSamplerActivation(GLuint unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
}
ScopedSamplerActivation::~ScopedSamplerActivation() {
    glActiveTexture(GL_TEXTURE0);
}

Scoped2DTextureBinding::Scoped2DTextureBinding(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
}
Scoped2DTextureBinding::~Scoped2DTextureBinding() {
    glBindTexture(GL_TEXTURE_2D, 0);
}

ScopedShaderBinding::ScopedShaderBinding(GLuint program) {
    glUseProgram(program);
}
ScopedShaderBinding::~ScopedShaderBinding() {
    glUseProgram(0);
}

ScopedVAOBinding::ScopedVAOBinding(GLuint vertexArray) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousArrayBuffer);
    glBindVertexArray(vertexArray);
}

ScopedVAOBinding::~ScopedVAOBinding() {
    glBindVertexArray(static_cast<GLuint>(previousVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousArrayBuffer));
}

}  // namespace ffglex
