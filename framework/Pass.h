// One draw of a program: what it reads, what it writes and over which viewport, written at its call.
//
//     Pass(blurProgram, Into(scratch))
//         .Read(0, "src", raw.GetTextureId())
//         .Set("dir", texelX, 0.0f)
//         .Draw(quad);
//
// The pass binds its output and viewport, its program and the textures it reads, and when it ends puts
// every one of them back to what was bound before it (not to fixed values), so passes compose and a stage
// leaves the context as it found it.
#pragma once

#include <GL/glew.h>

#include <optional>

#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScopedBindings.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

// Where a pass draws.
struct PassOutput {
    bool current = true;  // the framebuffer and viewport bound at the call
    GLuint framebuffer = 0;
    GLsizei width = 0;
    GLsizei height = 0;
};

// A render target, drawn over all of it.
PassOutput Into(const ffglex::RenderTarget& target);
// A framebuffer (of one or several attachments), drawn over width x height.
PassOutput Into(GLuint framebuffer, GLsizei width, GLsizei height);
// Whatever is bound at the call, with its viewport: the host's framebuffer on the direct route.
PassOutput IntoCurrent();

class Pass {
public:
    Pass(ffglex::ShaderProgram& program, const PassOutput& output);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass() = default;

    // Binds `texture` on `unit` and points the sampler uniform at the unit.
    Pass& Read(GLuint unit, const char* sampler, GLuint texture);
    // A uniform of the program (a sampler pointed at a unit left empty, too).
    template <typename... Values>
    Pass& Set(const char* name, Values... values) {
        program.Set(name, values...);
        return *this;
    }
    // The program, current for the length of the pass (for hooks that set their own uniforms).
    GLuint ProgramId() const { return program.GetProgramId(); }

    void Draw(const ffglex::ScreenQuad& quad);
    // `count` four-vertex strips, for a program that places each one from gl_InstanceID and gl_VertexID.
    void DrawStrips(const ffglex::ScreenQuad& quad, GLsizei count);

private:
    ffglex::ShaderProgram& program;
    // Declared in binding order; destroyed in reverse, so the output comes back last.
    std::optional<ffglex::ScopedFBOBinding> framebuffer;
    std::optional<ffglex::ScopedViewport> viewport;
    ffglex::ScopedShaderBinding binding;
    ffglex::ScopedTextureUnits textures;
};

// Clears a target to transparent black, leaving framebuffers, viewport and clear colour as they were.
void ClearTarget(const ffglex::RenderTarget& target);

}  // namespace fx
