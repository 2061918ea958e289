// Body velocity and the inertial spring on the field grid (sampled as physField), and the once-per-frame
// low-pass of the displacement for very large outputs (sampled as inertiaField).
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/RenderTarget.h"
#include "framework/PingPongTargets.h"

namespace fx {

class BodyPhysics {
public:
    // Creates the velocity and spring pairs cleared to zero and, with generic inertia, the inertia field;
    // restarts the warm-up.
    bool Allocate(int width, int height, bool withInertiaField);
    void Release();

    GLuint VelocityTexture() const { return velocity.Newest().GetTextureId(); }
    GLuint InertiaTexture() const { return inertiaField.GetTextureId(); }
    bool HasInertiaField() const { return inertiaField.IsReady(); }
    const WarmUp& GetWarmUp() const { return warmUp; }

private:
    PingPongTargets velocity;
    PingPongTargets spring;
    ffglex::RenderTarget inertiaField;
    WarmUp warmUp;
};

}  // namespace fx
