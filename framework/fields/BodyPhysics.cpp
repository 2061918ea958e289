/*
 * Advances the subject's body velocity and displacement by one step per frame in shader passes
 * over ping-pong textures. Run takes the mask field through the flow pyramid, the subject's spring
 * and a neighbourhood pass, then one physics draw writes the body, local spring and local track
 * together. Those three pairs share a slot index and move as a unit. Compile and Allocate have to
 * succeed before Run, and LowPass reads what the latest Run wrote.
 */
#include "framework/fields/BodyPhysics.h"

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool BodyPhysics::Compile(bool withInertiaLowPass) {
    if (!neighbourhoodProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kBodyNeighbourhoodFS) ||
        !physicsProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kPhysicsFS))
        return false;
    if (!flow.Compile() || !subject.Compile()) return false;
    // Without the low-pass its program stays uncompiled and the result is still true; LowPass must
    // not be called then.
    return !withInertiaLowPass || inertiaProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kInertiaFS);
}

bool BodyPhysics::Allocate(int width, int height, bool withInertiaField) {
    ReleaseTargets();
    // Written in full every frame before the body pass reads it.
    if (!body.Create(width, height, GL_RGBA16F) || !neighbourhood.Create(width, height, GL_RGBA16F) ||
        !localSpring.Create(width, height, GL_RGBA16F) || !localTrack.Create(width, height, GL_RGBA16F))
        return false;
    for (int slot = 0; slot < 2; ++slot) {
        ClearTarget(body[slot]);
        ClearTarget(localSpring[slot]);
        ClearTarget(localTrack[slot]);
        if (!bodyFramebuffers[slot].Create({&body[slot], &localSpring[slot], &localTrack[slot]}))
            return false;
    }
    // Written in full by every low-pass before it is read.
    if (withInertiaField && !inertiaField.Create(width, height, GL_RGBA16F)) return false;
    if (!flow.Allocate(width, height)) return false;
    // Sized from the flow's finest level, so the flow has to be allocated first: a 480 x 270 grid
    // gives 240 x 135.
    if (!subject.Allocate(flow.FinestWidth(), flow.FinestHeight())) return false;
    warmUp.Restart();
    return true;
}

void BodyPhysics::ReleaseTargets() {
    for (MultiTargetFramebuffer& framebuffer : bodyFramebuffers) framebuffer.Release();
    body.Release();
    localSpring.Release();
    localTrack.Release();
    neighbourhood.Release();
    inertiaField.Release();
}

void BodyPhysics::Release() {
    neighbourhoodProgram.Release();
    physicsProgram.Release();
    inertiaProgram.Release();
    flow.Release();
    subject.Release();
    ReleaseTargets();
}

void BodyPhysics::Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia) {
    // Read once, before Advance, so that the flow, the subject and the physics pass agree on the
    // warm-up state.
    const float warm = warmUp.WarmUniform();
    flow.Run(quad, maskField, subject.StateTexture(), frameStep, warm);
    subject.Run(quad, flow.MassTexture(), flow.PartsMotionTexture(), frameStep, warm, inertia);
    Pass(neighbourhoodProgram, Into(neighbourhood))
        .Read(0, "fieldTex", maskField)
        .Read(1, "physTex", body.Newest().GetTextureId())
        .Draw(quad);
    const ffglex::RenderTarget& next = body.Next();
    // The pass reads the newest slot and draws into the other: with Index() at 0 it writes
    // framebuffer 1, which holds slot 1 of all three pairs.
    const MultiTargetFramebuffer& output = bodyFramebuffers[body.Index() ^ 1];
    Pass(physicsProgram, Into(output.GetFramebufferId(), output.GetWidth(), output.GetHeight()))
        .Read(0, "neighbourhoodTex", neighbourhood.GetTextureId())
        .Read(2, "flowTex", flow.FlowTexture())
        .Read(3, "subjectTex", subject.StateTexture())
        .Read(4, "springTex", localSpring.Newest().GetTextureId())
        .Read(5, "trackTex", localTrack.Newest().GetTextureId())
        .Read(6, "thingFlowTex", flow.LevelFlowTexture(1))
        .Set("fieldTexel", 1.0f / static_cast<float>(next.GetWidth()),
             1.0f / static_cast<float>(next.GetHeight()))
        .Set("dt", frameStep)
        .Set("warm", warm)
        .Set("inertia", inertia)
        .Draw(quad);
    // If one pair were left out here, the next frame would read it from the very slot it draws
    // into.
    body.Flip();
    localSpring.Flip();
    localTrack.Flip();
    warmUp.Advance();
}

void BodyPhysics::LowPass(const ffglex::ScreenQuad& quad, float aspYX) {
    Pass(inertiaProgram, Into(inertiaField))
        .Read(0, "physTex", body.Newest().GetTextureId())
        .Set("aspYX", aspYX)
        .Draw(quad);
    ++lowPassRuns;
}

}  // namespace fx
