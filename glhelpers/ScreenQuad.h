// Two triangles covering the viewport: attribute 0 position (3 floats), attribute 1 uv (2 floats).
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Initialise();
    void Draw() const;  // six vertices with the current program
    // `count` instances of a four-vertex triangle strip with the current program, which places them itself
    // (the quad's vertex array is bound, as core GL needs one, and its attributes go unread).
    void DrawStrips(GLsizei count) const;
    void Release();
    bool IsReady() const { return vertexArray != 0; }

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

}  // namespace ffglex
