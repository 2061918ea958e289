// Scoped GL bindings for a guest in the host's context: each puts back what was bound before it, not a
// fixed value, so scopes nest and a caller's bindings survive a helper's.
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

// Sets the viewport; restores the previous one.
class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height);
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint previous[4] = {0, 0, 0, 0};
};

// Makes a texture unit active; the previously active unit is active again afterwards.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit);
    ~ScopedSamplerActivation();
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;

private:
    GLint previousUnit = GL_TEXTURE0;
};

// Binds a 2D texture on the active unit; the unit's previous 2D texture afterwards.
class Scoped2DTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture);
    ~Scoped2DTextureBinding();
    Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
    Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;

private:
    GLint previousTexture = 0;
};

// 2D textures bound on several units for one draw. Each unit gets its previous texture back, and the
// previously active unit is active again.
class ScopedTextureUnits {
public:
    ScopedTextureUnits();
    ~ScopedTextureUnits();
    ScopedTextureUnits(const ScopedTextureUnits&) = delete;
    ScopedTextureUnits& operator=(const ScopedTextureUnits&) = delete;

    static constexpr GLuint kUnits = 32;
    void Bind(GLuint unit, GLuint texture);

private:
    GLint previousActive = GL_TEXTURE0;
    unsigned usedUnits = 0;  // bit per unit
    GLint previousTextures[kUnits] = {};
};

// Makes a program current; the previous program afterwards.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program);
    ~ScopedShaderBinding();
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

private:
    GLint previousProgram = 0;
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
