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
    }
    warmUp.Restart();
    return true;
}

void BodyPhysics::Release() {
    physicsProgram.Release();
    inertiaProgram.Release();
    body.Release();
    spring.Release();
    inertiaField.Release();
}

void BodyPhysics::Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia) {
    const GLuint previousBody = body.Newest().GetTextureId();
    const GLuint previousSpring = spring.Newest().GetTextureId();
    ffglex::RenderTarget* outputs[2] = {&spring.Next(), &body.Next()};
    for (int stage = 0; stage < 2; ++stage) {
        ScopedTargetPass pass(*outputs[stage]);
        ffglex::ScopedShaderBinding binding(physicsProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, maskField);
        textures.Bind(1, previousBody);
        textures.Bind(2, previousSpring);
        physicsProgram.Set("fieldTex", 0);
        physicsProgram.Set("physTex", 1);
        physicsProgram.Set("physVTex", 2);
        physicsProgram.Set("fieldTexel", 1.0f / static_cast<float>(outputs[stage]->GetWidth()),
                           1.0f / static_cast<float>(outputs[stage]->GetHeight()));
        physicsProgram.Set("dt", frameStep);
        physicsProgram.Set("warm", warmUp.WarmUniform());
        physicsProgram.Set("inertia", inertia);
        physicsProgram.Set("stage", static_cast<float>(stage));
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
