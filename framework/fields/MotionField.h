// Motion measured on the field grid and remembered with decay. Sampled by effects as motionField.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"
#include "framework/fields/TemporalPasses.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

class MotionField {
public:
    bool Compile();
    // Creates both targets at w x h cleared to zero; restarts the warm-up.
    bool Allocate(int width, int height);
    void Release();
    // Clears the history and the reference and restarts the warm-up, as a fresh allocation does.
    void Restart();

    void Run(const ffglex::ScreenQuad& quad, GLuint inputTexture, float maxU, float maxV, float sensitivity,
             float decay);

    GLuint Texture() const { return targets.Newest().GetTextureId(); }
    bool IsReady() const { return targets.IsReady(); }
    const WarmUp& GetWarmUp() const { return warmUp; }

private:
    ffglex::ShaderProgram program;
    PingPongTargets targets;
    WarmUp warmUp;
};

}  // namespace fx
