/*
 * Measures motion by comparing this frame's signal pyramid with the last one. Run first builds and
 * flips the signal pairs from fine to coarse, then measures flow from coarse to fine, each level
 * starting from the coarser result. The finest pass draws through a shared framebuffer that also
 * receives the mass and parts motion. Allocate has to succeed before Run.
 */
#include "framework/fields/OpticalFlow.h"

#include <optional>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {

// Adding scale - 1 before the division rounds up: a side of 270 gives 135, 68 and 34 at levels 1,
// 2 and 3. Array index 0 elsewhere corresponds to level 1 here.
int FlowLevelExtent(int fieldExtent, int level) {
    const int scale = 1 << level;
    return (fieldExtent + scale - 1) / scale;
}

bool OpticalFlow::Compile() {
    return signalProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kFlowSignalFS) &&
           flowProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kFlowFS);
}

bool OpticalFlow::Allocate(int fieldWidth, int fieldHeight) {
    ReleaseTargets();
    for (int level = 0; level < kLevels; ++level) {
        const int width = FlowLevelExtent(fieldWidth, level + 1);
        const int height = FlowLevelExtent(fieldHeight, level + 1);
        // Float: the signal's change between frames is small next to its value.
        if (!signal[level].Create(width, height, GL_RGBA32F) ||
            !flows[level].Create(width, height, GL_RGBA32F))
            return false;
        // The first frame reads the pair's other slot as the previous signal, so both start at
        // zero. The flow targets need no clearing, as each is drawn before a finer level reads it.
        ClearTarget(signal[level][0]);
        ClearTarget(signal[level][1]);
    }
    // Both take the size of flows[0] because all three are attached to one framebuffer and written
    // by one draw.
    if (!mass.Create(flows[0].GetWidth(), flows[0].GetHeight(), GL_RGBA32F) ||
        !partsMotion.Create(flows[0].GetWidth(), flows[0].GetHeight(), GL_RGBA32F))
        return false;
    return finestFramebuffer.Create({&flows[0], &mass, &partsMotion});
}

void OpticalFlow::Release() {
    ReleaseTargets();
    signalProgram.Release();
    flowProgram.Release();
}

void OpticalFlow::ReleaseTargets() {
    finestFramebuffer.Release();
    for (int level = 0; level < kLevels; ++level) {
        signal[level].Release();
        flows[level].Release();
    }
    mass.Release();
    partsMotion.Release();
}

// Draws into the older slot without flipping; the caller flips before the next level is built.
void OpticalFlow::BuildSignal(const ffglex::ScreenQuad& quad, int level, GLuint source, bool fromMaskField) {
    ffglex::RenderTarget& target = signal[level].Next();
    Pass(signalProgram, Into(target))
        .Read(0, "sourceTex", source)
        .Set("levelTexel", 1.0f / static_cast<float>(target.GetWidth()),
             1.0f / static_cast<float>(target.GetHeight()))
        .Set("fromMaskField", fromMaskField ? 1.0f : 0.0f)
        .Draw(quad);
}

void OpticalFlow::MeasureLevel(const ffglex::ScreenQuad& quad, int level, GLuint subjectState,
                               float frameStep, float warm) {
    const bool finest = level == 0;
    const ffglex::RenderTarget& target = flows[level];
    // The finest level also writes the mass texture: its framebuffer holds both.
    const PassOutput output =
        finest ? Into(finestFramebuffer.GetFramebufferId(), target.GetWidth(), target.GetHeight())
               : Into(target);
    const bool hasCoarse = level + 1 < kLevels;
    Pass pass(flowProgram, output);
    // The signal pairs have flipped already: this frame's level is the newest, last frame's the other.
    pass.Read(0, "currentTex", signal[level].Newest().GetTextureId())
        .Read(1, "previousTex", signal[level].Next().GetTextureId());
    // The coarser flow was measured earlier in the same Run; the coarsest level has none and is
    // told so by hasCoarse 0.
    if (hasCoarse) pass.Read(2, "coarseTex", flows[level + 1].GetTextureId());
    if (finest) pass.Read(3, "subjectTex", subjectState);
    // Set even where no texture was bound above, so that these samplers keep their own units
    // instead of GL's initial unit 0, which holds currentTex.
    pass.Set("coarseTex", 2)
        .Set("subjectTex", 3)
        .Set("hasCoarse", hasCoarse ? 1.0f : 0.0f)
        .Set("levelTexel", 1.0f / static_cast<float>(target.GetWidth()),
             1.0f / static_cast<float>(target.GetHeight()))
        .Set("dt", frameStep)
        .Set("warm", warm)
        .Set("finest", finest ? 1.0f : 0.0f)
        .Draw(quad);
}

void OpticalFlow::Run(const ffglex::ScreenQuad& quad, GLuint maskField, GLuint subjectState, float frameStep,
                      float warm) {
    for (int level = 0; level < kLevels; ++level) {
        BuildSignal(quad, level, level == 0 ? maskField : signal[level - 1].Newest().GetTextureId(),
                    level == 0);
        // The next level reads this one through Newest, so without the flip here it would be built
        // from last frame's signal.
        signal[level].Flip();
    }
    // Runs 2, 1, 0, because each level reads flows[level + 1], which has to hold this frame's
    // result.
    for (int level = kLevels - 1; level >= 0; --level)
        MeasureLevel(quad, level, subjectState, frameStep, warm);
}

}  // namespace fx
