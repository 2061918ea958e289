// The shape every off-screen pass takes: bind the target and a viewport covering it, bind the program and
// textures, draw the quad, and put the bindings back.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScopedBindings.h"

namespace fx {

// Textures bound to units for one pass; every unit used gets texture 0 back and unit 0 is active afterwards.
class BoundTextures {
public:
    BoundTextures() = default;
    BoundTextures(const BoundTextures&) = delete;
    BoundTextures& operator=(const BoundTextures&) = delete;
    ~BoundTextures();

    void Bind(GLuint unit, GLuint texture);

private:
    unsigned usedUnits = 0;  // bit per unit
};

// Clears a target to transparent black, leaving framebuffers, viewport and clear colour as they were.
void ClearTarget(const ffglex::RenderTarget& target);

// Binds the target's framebuffer and sets the viewport to its size for the scope; the previous framebuffers
// come back at the end (the viewport is the caller's to restore once the stage ends).
class ScopedTargetPass {
public:
    explicit ScopedTargetPass(const ffglex::RenderTarget& target);
    // A framebuffer of several attachments, drawn over width x height.
    ScopedTargetPass(GLuint framebuffer, GLsizei width, GLsizei height);

private:
    ffglex::ScopedFBOBinding binding;
};

}  // namespace fx
