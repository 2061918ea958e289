// Motion measured on the field grid and remembered with decay. Sampled by effects as motionField.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"

namespace fx {

class MotionField {
public:
    // Creates both targets at w x h cleared to zero; restarts the warm-up.
    bool Allocate(int width, int height);
    void Release();

    GLuint Texture() const { return targets.Newest().GetTextureId(); }
    bool IsReady() const { return targets.IsReady(); }
    const WarmUp& GetWarmUp() const { return warmUp; }

private:
    PingPongTargets targets;
    WarmUp warmUp;
};

}  // namespace fx
