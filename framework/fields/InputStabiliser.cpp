#include "framework/fields/InputStabiliser.h"

#include <algorithm>

#include "glhelpers/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "framework/fields/MaskField.h"
#include "framework/fields/MotionField.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool InputStabiliser::Compile() {
    return stabProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kStabFS);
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
        if (!revealActive) revealWarmUp.Restart();
        stabActive = true;
        revealActive = true;
    } else {
        stabActive = true;
        revealActive = false;
    }

    int w = std::max(1, frame.hardwareWidth);
    int h = std::max(1, frame.hardwareHeight);
    if (frame.renderScale < 0.999f) {
        w = std::min(w, frame.renderWidth);
        h = std::min(h, frame.renderHeight);
    }
    if (w != width || h != height || !stabilised.IsReady()) {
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
    if (frame.reveal && revealProgram.IsReady() && reveal.IsReady())
        DrawReveal(quad, frame.motionSens, DecayPerFrame(frame.motionDecay, frame.frameStep));
    return stabilised.Newest().GetTextureId();
}

void InputStabiliser::PrepareReveal() {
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
    {
        ScopedTargetPass pass(stabilised.Next());
        ffglex::ScopedShaderBinding binding(stabProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, hostTexture);
        textures.Bind(1, stabilised.Newest().GetTextureId());
        stabProgram.Set("inputTexture", 0);
        stabProgram.Set("prevTex", 1);
        stabProgram.Set("amin", amin);
        stabProgram.Set("warm", stabWarmUp.WarmUniform());
        quad.Draw();
    }
    stabilised.Flip();
    stabWarmUp.Advance();
}

void InputStabiliser::DrawReveal(const ffglex::ScreenQuad& quad, float sensitivity, float decay) {
    // Both warm-ups must have passed: the previous stabilised copy is only meaningful from then on.
    const bool warm = revealWarmUp.Counter() < 1 && stabWarmUp.Counter() < 1;
    {
        ScopedTargetPass pass(reveal.Next());
        ffglex::ScopedShaderBinding binding(revealProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, stabilised.Newest().GetTextureId());
        textures.Bind(1, stabilised[stabilised.Index() ^ 1].GetTextureId());
        textures.Bind(2, reveal.Newest().GetTextureId());
        revealProgram.Set("curTex", 0);
        revealProgram.Set("prevTex", 1);
        revealProgram.Set("histTex", 2);
        revealProgram.Set("texel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        revealProgram.Set("thr", 0.14f - 0.11f * sensitivity);
        revealProgram.Set("decay", decay);
        revealProgram.Set("warm", warm ? 1.0f : 0.0f);
        quad.Draw();
    }
    reveal.Flip();
    revealWarmUp.Advance();
}

}  // namespace fx
