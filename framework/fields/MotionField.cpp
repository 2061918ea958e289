/*
 * Updates a decaying motion history by drawing from the current input and the previous result into
 * the other slot of a ping-pong pair. Allocate and Restart both begin from zeroed slots and a
 * fresh warm-up.
 */
#include "framework/fields/MotionField.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {

bool MotionField::Compile() {
    return program.Compile(ffglqs::kPassThroughVertexText, shaders::kMotionFS);
}

bool MotionField::Allocate(int width, int height) {
    targets.Release();
    if (!targets.Create(width, height, GL_RGBA16F)) return false;
    Restart();
    return true;
}

void MotionField::Restart() {
    // Without targets nothing happens, not even to the warm-up; a later Allocate restarts it.
    if (!targets.IsReady()) return;
    // Both slots are cleared because either may be the newest, which the next Run reads.
    ClearTarget(targets[0]);
    ClearTarget(targets[1]);
    warmUp.Restart();
}

void MotionField::Release() {
    program.Release();
    targets.Release();
}

void MotionField::Run(const ffglex::ScreenQuad& quad, GLuint inputTexture, float maxU, float maxV,
                      float sensitivity, float decay) {
    ffglex::RenderTarget& next = targets.Next();
    Pass(program, Into(next))
        .Read(0, "inputTexture", inputTexture)
        .Read(1, "prevTex", targets.Newest().GetTextureId())
        .Set("maxUV", maxU, maxV)
        .Set("fieldTexel", 1.0f / static_cast<float>(next.GetWidth()),
             1.0f / static_cast<float>(next.GetHeight()))
        .Set("sens", sensitivity)
        .Set("decay", decay)
        .Set("warm", warmUp.WarmUniform())
        .Draw(quad);
    targets.Flip();
    // Advanced after the draw, so the first frame after a restart still sees the initial warm-up
    // value.
    warmUp.Advance();
}

}  // namespace fx
