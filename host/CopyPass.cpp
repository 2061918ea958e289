/*
 * Draws a texture through a program and an empty vertex array that Draw builds once and keeps
 * until Release, so both calls need the same GL context current.
 */
#include "CopyPass.h"

#include "HostProgram.h"

#include <GL/glew.h>

namespace fxhost {
namespace {

// A full-screen triangle from the vertex index: no buffers needed.
const char* const kVertex = R"(#version 410 core
uniform vec2 maxUV;
out vec2 uv;
void main()
{
    vec2 corner = vec2( ( gl_VertexID << 1 ) & 2, gl_VertexID & 2 );
    uv = corner * maxUV;
    gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );
}
)";

const char* const kFragment = R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
)";

}  // namespace

void CopyPass::Draw(uint32_t texture, float maxU, float maxV) {
    if (program_ == 0) {
        program_ = LinkHostProgram(kVertex, kFragment, "host copy");
        maxUVLocation_ = glGetUniformLocation(program_, "maxUV");
        // A core profile refuses to draw without a bound vertex array, even one with no
        // attributes.
        glGenVertexArrays(1, &vertexArray_);
    }
    glUseProgram(program_);
    // Vertex 1 lands at x = 3 with u = 2 * maxU, so u is exactly maxU at the right edge, x = 1.
    glUniform2f(maxUVLocation_, maxU, maxV);
    // The sampler src is never set, so it keeps its default, unit 0.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void CopyPass::Release() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    // Zeroing makes a second Release harmless and lets a later Draw rebuild.
    program_ = 0;
    vertexArray_ = 0;
}

}  // namespace fxhost
