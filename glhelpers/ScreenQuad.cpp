/*
 * Uploads a static quad once and draws it with whatever program is current. Initialise must
 * succeed before drawing; until then the draw calls do nothing. There is no destructor, so the
 * owner calls Release with the same context current.
 */
#include "glhelpers/ScreenQuad.h"

#include "glhelpers/ScopedBindings.h"

namespace ffglex {

namespace {
// x, y, z, u, v
constexpr GLfloat kVertices[6][5] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
};
// With 4-byte floats a vertex takes 20 bytes: position at byte 0, uv at byte 12.
constexpr GLsizei kStride = 5 * sizeof(GLfloat);
}  // namespace

bool ScreenQuad::Initialise() {
    Release();
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    if (vertexArray == 0 || vertexBuffer == 0) {
        Release();
        return false;
    }
    ScopedVAOBinding binding(vertexArray);
    // glVertexAttribPointer captures the buffer bound at that moment, so this bind must come
    // before the attribute setup.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    // GL takes the attribute's offset in the buffer as a pointer.
    glVertexAttribPointer(
        1, 2, GL_FLOAT, GL_FALSE, kStride,
        reinterpret_cast<const void*>(3 * sizeof(GLfloat)));  // NOLINT(performance-no-int-to-ptr)
    return true;
}

void ScreenQuad::Draw() const {
    if (vertexArray == 0) return;
    ScopedVAOBinding binding(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ScreenQuad::DrawStrips(GLsizei count) const {
    // GL raises an error for a negative instance count, and zero would draw nothing.
    if (vertexArray == 0 || count <= 0) return;
    ScopedVAOBinding binding(vertexArray);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
}

// Zeroing the names makes a second call harmless and turns IsReady false.
void ScreenQuad::Release() {
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    vertexBuffer = 0;
    vertexArray = 0;
}

}  // namespace ffglex
