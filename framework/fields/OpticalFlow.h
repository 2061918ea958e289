// Optical flow of the subject's signal, coarse to fine over a small pyramid of the field grid: three levels
// at a half, a quarter and an eighth of the grid, each refining the flow of the next coarser one against
// last frame's pyramid. The finest level's flow is the body flow the physics reads; beside it the finest pass
// writes the subject's mass per texel, for its centre of mass.
#pragma once

#include <GL/glew.h>

#include "framework/MultiTargetFramebuffer.h"
#include "framework/PingPongTargets.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

// The size of pyramid level `level` (1 = half) of a grid side, rounded up so no texel is lost.
int FlowLevelExtent(int fieldExtent, int level);

class OpticalFlow {
public:
    static constexpr int kLevels = 3;

    bool Compile();
    // The pyramid pairs (cleared) and the flow targets for a field grid of width x height.
    bool Allocate(int fieldWidth, int fieldHeight);
    void Release();

    // This frame's pyramid from the mask field, then the flow from the coarsest level to the finest.
    // warm 0 (the warm-up) gives no confidence and no subject weight.
    // subjectState: the subject's state of the last frame (its centre is in texel 2).
    void Run(const ffglex::ScreenQuad& quad, GLuint maskField, GLuint subjectState, float frameStep,
             float warm);

    // Finest level: velocity (uv/s, clamped and noise-gated), confidence, mask.
    GLuint FlowTexture() const { return flows[0].GetTextureId(); }
    // Finest level: the subject's mass (mask, mask x u, mask x v, mask x squared distance from the centre).
    GLuint MassTexture() const { return mass.GetTextureId(); }
    // Finest level: how the subject's parts move, from the next level's velocity v at offset x from the
    // centre: mask x (x . v, x cross v, |v|, 0).
    GLuint PartsMotionTexture() const { return partsMotion.GetTextureId(); }
    int FinestWidth() const { return flows[0].GetWidth(); }
    int FinestHeight() const { return flows[0].GetHeight(); }
    // A level's newest signal (signal, gradient x, y, mask) and flow; level 0 is the finest.
    GLuint SignalTexture(int level) const { return signal[level].Newest().GetTextureId(); }
    GLuint LevelFlowTexture(int level) const { return flows[level].GetTextureId(); }

private:
    void ReleaseTargets();
    void BuildSignal(const ffglex::ScreenQuad& quad, int level, GLuint source, bool fromMaskField);
    void MeasureLevel(const ffglex::ScreenQuad& quad, int level, GLuint subjectState, float frameStep,
                      float warm);

    ffglex::ShaderProgram signalProgram;
    ffglex::ShaderProgram flowProgram;
    PingPongTargets signal[kLevels];  // flipped together: the newest holds this frame's pyramid
    ffglex::RenderTarget flows[kLevels];
    ffglex::RenderTarget mass;
    ffglex::RenderTarget partsMotion;
    MultiTargetFramebuffer finestFramebuffer;  // flows[0], mass, partsMotion
};

}  // namespace fx
