/*
 * Keeps a running copy of the input, each frame blended from the host's texture and the previous
 * copy, and hands it on in place of the host's texture. Run decides whether the stage is due,
 * settles the size, draws the copy and then, if asked, compares the two latest copies to update
 * the reveal history. Each of the two histories has its own warm-up, restarted whenever its
 * contents no longer follow from the frame before. When a target cannot be created the frame falls
 * back to the host's texture.
 */
#include "framework/fields/InputStabiliser.h"

#include <algorithm>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "framework/ShaderAssembly.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool InputStabiliser::Compile() {
    return stabProgram.Compile(
        ffglqs::kPassThroughVertexText,
        WithLibrary(shaders::kStabFS, shaders::kStabFSFile, shaders::kTemporalSmoothingGLSL,
                    shaders::kTemporalSmoothingGLSLFile));
}

void InputStabiliser::Release() {
    stabProgram.Release();
    revealProgram.Release();
    revealCompileFailed = false;
    stabilised.Release();
    reveal.Release();
    width = 0;
    height = 0;
    stabActive = false;
    revealActive = false;
    ran = false;
}

GLuint InputStabiliser::Run(const ffglex::ScreenQuad& quad, const StabiliserFrame& frame) {
    ran = false;
    // Clearing both flags makes the next due frame restart the warm-ups; the textures are kept, so
    // a pause costs no reallocation.
    if (!((frame.person && frame.edgeSmooth > 0.001f) || frame.reveal)) {
        stabActive = false;
        revealActive = false;
        return frame.hostTexture;
    }
    if (!stabActive) {
        stabWarmUp.Restart();
        revealWarmUp.Restart();
    }
    if (frame.reveal) {
        // Reveal joining a stabilisation that is already running restarts its own warm-up only;
        // the smoothed copy carries on undisturbed.
        if (!revealActive) revealWarmUp.Restart();
        stabActive = true;
        revealActive = true;
    } else {
        stabActive = true;
        revealActive = false;
    }

    int w = std::max(1, frame.hardwareWidth);
    int h = std::max(1, frame.hardwareHeight);
    // A reduced render scale can only shrink the copy: 1920 x 1080 with a 960 x 540 render size
    // gives 960 x 540, while a larger render size is ignored.
    if (frame.renderScale < 0.999f) {
        w = std::min(w, frame.renderWidth);
        h = std::min(h, frame.renderHeight);
    }
    if (w != width || h != height || !stabilised.IsReady()) {
        // The size stays zero until creation succeeds, so a failed attempt is repeated on the next
        // due frame. The reveal pair goes too, since it has to match the copy's size.
        width = 0;
        height = 0;
        stabilised.Release();
        reveal.Release();
        if (!stabilised.Create(w, h, GL_RGBA8)) {
            stabilised.Release();
            return frame.hostTexture;
        }
        // Only the colour fill-in reads the previous copy before the warm-up ends; start it from nothing.
        ClearTarget(stabilised[0]);
        ClearTarget(stabilised[1]);
        width = w;
        height = h;
        stabWarmUp.Restart();
        revealWarmUp.Restart();
    }
    if (frame.reveal) PrepareReveal();

    const float amin = SmoothingAmin(frame.edgeSmooth, frame.frameStep);
    DrawStabilisation(quad, frame.hostTexture, amin);
    ran = true;
    // A missing reveal program or target skips this pass alone; the stabilised copy is still
    // returned.
    if (frame.reveal && revealProgram.IsReady() && reveal.IsReady())
        DrawReveal(quad, frame.motionSens, DecayPerFrame(frame.motionDecay, frame.frameStep));
    return stabilised.Newest().GetTextureId();
}

void InputStabiliser::PrepareReveal() {
    // Compiled on first use. A failure is remembered so that the compiler does not run again every
    // frame; Release clears the flag.
    if (!revealProgram.IsReady() && !revealCompileFailed) {
        if (!revealProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kRevealFS))
            revealCompileFailed = true;
    }
    if (!revealProgram.IsReady() || reveal.IsReady()) return;
    if (!reveal.Create(width, height, GL_RGBA8)) {
        reveal.Release();
        return;
    }
    // The history term reads the pair from the first reveal frame on: start from "nothing moved".
    ClearTarget(reveal[0]);
    ClearTarget(reveal[1]);
    revealWarmUp.Restart();
}

void InputStabiliser::DrawStabilisation(const ffglex::ScreenQuad& quad, GLuint hostTexture, float amin) {
    Pass(stabProgram, Into(stabilised.Next()))
        .Read(0, "inputTexture", hostTexture)
        .Read(1, "prevTex", stabilised.Newest().GetTextureId())
        .Set("amin", amin)
        .Set("warm", stabWarmUp.WarmUniform())
        .Draw(quad);
    stabilised.Flip();
    stabWarmUp.Advance();
}

// Has to follow DrawStabilisation in the same frame: after its flip Newest is this frame's copy
// and the other slot the last one. The thr value falls as sensitivity rises, from 0.14 at 0
// through 0.074 at the default 0.6 to 0.03 at 1.
void InputStabiliser::DrawReveal(const ffglex::ScreenQuad& quad, float sensitivity, float decay) {
    // Both warm-ups must have passed: the previous stabilised copy is only meaningful from then on.
    const bool warm = revealWarmUp.Counter() < 1 && stabWarmUp.Counter() < 1;
    Pass(revealProgram, Into(reveal.Next()))
        .Read(0, "curTex", stabilised.Newest().GetTextureId())
        .Read(1, "prevTex", stabilised[stabilised.Index() ^ 1].GetTextureId())
        .Read(2, "histTex", reveal.Newest().GetTextureId())
        .Set("texel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height))
        .Set("thr", 0.14f - 0.11f * sensitivity)
        .Set("decay", decay)
        .Set("warm", warm ? 1.0f : 0.0f)
        .Draw(quad);
    reveal.Flip();
    revealWarmUp.Advance();
}

}  // namespace fx
