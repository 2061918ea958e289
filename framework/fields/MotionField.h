// Motion measured on the field grid and remembered with decay. Sampled by effects as motionField.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

// Per 1/60 s decay of a history, raised to the frame step so the fade in seconds holds at any frame rate.
float DecayPerFrame(float motionDecay, float frameStep);

class MotionField {
public:
    bool Compile();
    // Creates both targets at w x h cleared to zero; restarts the warm-up.
    bool Allocate(int width, int height);
    void Release();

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
