// Body velocity on the field grid and the subject's inertial displacement (sampled together as physField),
// and the once-per-frame low-pass of the displacement for very large outputs (sampled as inertiaField).
//
// Each frame: the flow pyramid measures how the subject's signal moved (OpticalFlow); the subject's velocity
// and the spring that rides it are solved from the whole subject at once (SubjectSpring); then one pass on
// the field grid writes each texel's body velocity and the subject's displacement.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"
#include "framework/fields/OpticalFlow.h"
#include "framework/fields/SubjectSpring.h"
#include "framework/fields/TemporalPasses.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

class BodyPhysics {
public:
    bool Compile(bool withInertiaLowPass);
    // Creates the body pair, the flow pyramid and the subject state cleared to rest and, with generic
    // inertia, the inertia field; restarts the warm-up.
    bool Allocate(int width, int height, bool withInertiaField);
    void Release();

    // One step from the newest mask field (on the grid Allocate was given), with this frame's step.
    void Run(const ffglex::ScreenQuad& quad, GLuint maskField, float frameStep, float inertia);
    // The nine-tap displacement mean into the inertia field; aspYX = viewport height / width.
    void LowPass(const ffglex::ScreenQuad& quad, float aspYX);

    GLuint VelocityTexture() const { return body.Newest().GetTextureId(); }
    GLuint InertiaTexture() const { return inertiaField.GetTextureId(); }
    bool HasInertiaField() const { return inertiaField.IsReady(); }
    const OpticalFlow& Flow() const { return flow; }
    const SubjectSpring& Subject() const { return subject; }
    const WarmUp& GetWarmUp() const { return warmUp; }
    int LowPassRuns() const { return lowPassRuns; }

private:
    ffglex::ShaderProgram neighbourhoodProgram;
    ffglex::ShaderProgram physicsProgram;
    ffglex::ShaderProgram inertiaProgram;
    OpticalFlow flow;
    SubjectSpring subject;
    PingPongTargets body;                // velocity rg, displacement ba
    ffglex::RenderTarget neighbourhood;  // field soft mask r, last frame's velocity gb
    ffglex::RenderTarget inertiaField;
    WarmUp warmUp;
    int lowPassRuns = 0;  // for diagnostics and tests
};

}  // namespace fx
