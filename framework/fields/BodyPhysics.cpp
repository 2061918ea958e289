#include "framework/fields/BodyPhysics.h"

#include "ffgl/ffglex/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool BodyPhysics::Compile(bool withInertiaLowPass) {
    if (!physicsProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kPhysicsFS)) return false;
    return !withInertiaLowPass || inertiaProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kInertiaFS);
}

bool BodyPhysics::Allocate(int width, int height, bool withInertiaField) {
    for (int slot = 0; slot < 2; ++slot) {
        body[slot].Release();
        spring[slot].Release();
        if (!body[slot].Create(width, height, GL_RGBA16F) || !spring[slot].Create(width, height, GL_RGBA16F))
            return false;
        if (slot == 0 && withInertiaField) {
            // Written in full by every low-pass before it is read.
            inertiaField.Release();
            if (!inertiaField.Create(width, height, GL_RGBA16F)) return false;
        }
        ClearTarget(body[slot]);
        ClearTarget(spring[slot]);
        if (!CreateStepFramebuffer(slot)) return false;
    }
    warmUp.Restart();
    return true;
}

bool BodyPhysics::CreateStepFramebuffer(int slot) {
    if (stepFramebuffers[slot] != 0) glDeleteFramebuffers(1, &stepFramebuffers[slot]);
    glGenFramebuffers(1, &stepFramebuffers[slot]);
    ffglex::ScopedFBOBinding binding(stepFramebuffers[slot]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spring[slot].GetTextureId(),
                           0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, body[slot].GetTextureId(), 0);
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, attachments);  // framebuffer state: the host's framebuffers are not touched
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void BodyPhysics::Release() {
    for (GLuint& framebuffer : stepFramebuffers) {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    physicsProgram.Release();
    inertiaProgram.Release();
    body.Release();
    spring.Release();
    inertiaField.Release();
}

void BodyPhysics::Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia) {
    const int next = body.Index() ^ 1;
    {
        ffglex::ScopedFBOBinding binding(stepFramebuffers[next]);
        glViewport(0, 0, body[next].GetWidth(), body[next].GetHeight());
        ffglex::ScopedShaderBinding program(physicsProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, maskField);
        textures.Bind(1, body.Newest().GetTextureId());
        textures.Bind(2, spring.Newest().GetTextureId());
        physicsProgram.Set("fieldTex", 0);
        physicsProgram.Set("physTex", 1);
        physicsProgram.Set("physVTex", 2);
        physicsProgram.Set("fieldTexel", 1.0f / static_cast<float>(body[next].GetWidth()),
                           1.0f / static_cast<float>(body[next].GetHeight()));
        physicsProgram.Set("dt", frameStep);
        physicsProgram.Set("warm", warmUp.WarmUniform());
        physicsProgram.Set("inertia", inertia);
        quad.Draw();
    }
    body.Flip();
    spring.Flip();
    warmUp.Advance();
}

void BodyPhysics::LowPass(const ffglex::ScreenQuad& quad, float aspYX) {
    ScopedTargetPass pass(inertiaField);
    ffglex::ScopedShaderBinding binding(inertiaProgram.GetProgramId());
    BoundTextures textures;
    textures.Bind(0, body.Newest().GetTextureId());
    inertiaProgram.Set("physTex", 0);
    inertiaProgram.Set("aspYX", aspYX);
    quad.Draw();
    ++lowPassRuns;
}

}  // namespace fx
