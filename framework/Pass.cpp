/*
 * Sets up a draw through scoped bindings held as members, so the state lasts as long as the Pass
 * object. Reads and uniforms have to be given before the draw, which uses whatever is bound by
 * then.
 */
#include "framework/Pass.h"

namespace fx {

PassOutput Into(const ffglex::RenderTarget& target) {
    return PassOutput{false, target.GetFramebufferId(), target.GetWidth(), target.GetHeight()};
}

PassOutput Into(GLuint framebuffer, GLsizei width, GLsizei height) {
    return PassOutput{false, framebuffer, width, height};
}

PassOutput IntoCurrent() {
    return PassOutput{};
}

Pass::Pass(ffglex::ShaderProgram& shaderProgram, const PassOutput& output)
    : program(shaderProgram), binding(shaderProgram.GetProgramId()) {
    // Both optionals stay empty here, so the pass neither changes nor restores the caller's
    // framebuffer and viewport.
    if (output.current) return;
    framebuffer.emplace(output.framebuffer);
    viewport.emplace(0, 0, output.width, output.height);
}

Pass& Pass::Read(GLuint unit, const char* sampler, GLuint texture) {
    textures.Bind(unit, texture);
    // The uniform takes the unit's number, not the texture id: unit 2 is passed as 2.
    program.Set(sampler, static_cast<int>(unit));
    return *this;
}

void Pass::Draw(const ffglex::ScreenQuad& quad) {
    quad.Draw();
}

void Pass::DrawStrips(const ffglex::ScreenQuad& quad, GLsizei count) {
    quad.DrawStrips(count);
}

void ClearTarget(const ffglex::RenderTarget& target) {
    // The clear colour has no scoped binding here, so it is saved and put back by hand.
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    {
        const ffglex::ScopedFBOBinding framebuffer(target.GetFramebufferId());
        const ffglex::ScopedViewport viewport(0, 0, target.GetWidth(), target.GetHeight());
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace fx
