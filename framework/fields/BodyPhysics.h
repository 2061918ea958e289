// Body velocity and the inertial spring on the field grid (sampled as physField), and the once-per-frame
// low-pass of the displacement for very large outputs (sampled as inertiaField).
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/RenderTarget.h"
#include "ffgl/ffglex/ScreenQuad.h"
#include "framework/PingPongTargets.h"
#include "plugin/ShaderProgram.h"

namespace fx {

class BodyPhysics {
public:
    bool Compile(bool withInertiaLowPass);
    // Creates the velocity and spring pairs cleared to zero and, with generic inertia, the inertia field;
    // restarts the warm-up.
    bool Allocate(int width, int height, bool withInertiaField);
    void Release();

    // One step from the newest mask field, with this frame's step.
    void Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia);
    // The nine-tap displacement mean into the inertia field; aspYX = viewport height / width.
    void LowPass(const ffglex::ScreenQuad& quad, float aspYX);

    GLuint VelocityTexture() const { return body.Newest().GetTextureId(); }
    GLuint SpringTexture() const { return spring.Newest().GetTextureId(); }
    GLuint InertiaTexture() const { return inertiaField.GetTextureId(); }
    bool HasInertiaField() const { return inertiaField.IsReady(); }
    const WarmUp& GetWarmUp() const { return warmUp; }
    int LowPassRuns() const { return lowPassRuns; }

private:
    bool CreateStepFramebuffer(int slot);

    ShaderProgram physicsProgram;
    ShaderProgram inertiaProgram;
    PingPongTargets body;    // velocity rg, displacement ba
    PingPongTargets spring;  // spring velocity rg, signal of the frame that wrote it ba
    ffglex::RenderTarget inertiaField;
    // Per slot, a framebuffer with the spring target at attachment 0 and the body target at attachment 1,
    // so one draw computes the flow once for both.
    GLuint stepFramebuffers[2] = {0, 0};
    WarmUp warmUp;
    int lowPassRuns = 0;  // for diagnostics and tests
};

}  // namespace fx
