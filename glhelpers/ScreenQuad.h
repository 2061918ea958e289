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
    void Release();
    bool IsReady() const { return vertexArray != 0; }

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

}  // namespace ffglex
