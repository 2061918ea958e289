// Scoped GL bindings for a guest in the host's context: each puts back what it changed when it ends.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// Binds a framebuffer for drawing and reading; restores the previous draw and read framebuffers.
class ScopedFBOBinding {
public:
    explicit ScopedFBOBinding(GLuint framebuffer);
    ~ScopedFBOBinding();
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLint previousDraw = 0;
    GLint previousRead = 0;
};

// Makes a texture unit active; unit 0 is active again afterwards.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit);
    ~ScopedSamplerActivation();
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a 2D texture on the active unit; texture 0 on that unit afterwards.
class Scoped2DTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture);
    ~Scoped2DTextureBinding();
    Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
    Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;
};

// Makes a program current; no program afterwards.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program);
    ~ScopedShaderBinding();
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Binds a vertex array and array buffer; restores the previous ones (hosts keep their own bound).
class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vertexArray);
    ~ScopedVAOBinding();
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

private:
    GLint previousVertexArray = 0;
    GLint previousArrayBuffer = 0;
};

}  // namespace ffglex
