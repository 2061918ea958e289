#include "framework/fields/BodyPhysics.h"

#include "glhelpers/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool BodyPhysics::Compile(bool withInertiaLowPass) {
    if (!physicsProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kPhysicsFS)) return false;
    if (!flow.Compile() || !subject.Compile()) return false;
    return !withInertiaLowPass || inertiaProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kInertiaFS);
}

bool BodyPhysics::Allocate(int width, int height, bool withInertiaField) {
    body.Release();
    inertiaField.Release();
    if (!body.Create(width, height, GL_RGBA16F)) return false;
    ClearTarget(body[0]);
    ClearTarget(body[1]);
    // Written in full by every low-pass before it is read.
    if (withInertiaField && !inertiaField.Create(width, height, GL_RGBA16F)) return false;
    if (!flow.Allocate(width, height)) return false;
    if (!subject.Allocate(flow.FinestWidth(), flow.FinestHeight())) return false;
    warmUp.Restart();
    return true;
}

void BodyPhysics::Release() {
    physicsProgram.Release();
    inertiaProgram.Release();
    flow.Release();
    subject.Release();
    body.Release();
    inertiaField.Release();
}

void BodyPhysics::Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia) {
    const float warm = warmUp.WarmUniform();
    flow.Run(quad, maskField, frameStep, warm);
    subject.Run(quad, flow.MassTexture(), frameStep, warm, inertia);
    {
        ffglex::RenderTarget& next = body.Next();
        ScopedTargetPass pass(next);
        ffglex::ScopedShaderBinding program(physicsProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, maskField);
        textures.Bind(1, body.Newest().GetTextureId());
        textures.Bind(2, flow.FlowTexture());
        textures.Bind(3, subject.StateTexture());
        physicsProgram.Set("fieldTex", 0);
        physicsProgram.Set("physTex", 1);
        physicsProgram.Set("flowTex", 2);
        physicsProgram.Set("subjectTex", 3);
        physicsProgram.Set("fieldTexel", 1.0f / static_cast<float>(next.GetWidth()),
                           1.0f / static_cast<float>(next.GetHeight()));
        physicsProgram.Set("dt", frameStep);
        physicsProgram.Set("warm", warm);
        quad.Draw();
    }
    body.Flip();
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
