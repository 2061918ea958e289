// Body velocity on the field grid and the subject's inertial displacement (sampled together as physField),
// and the once-per-frame low-pass of the displacement for very large outputs (sampled as inertiaField).
//
// Each frame: the flow pyramid measures how the subject's signal moved (OpticalFlow); the subject's velocity
// and the spring that rides it are solved from the whole subject at once (SubjectSpring); then one pass on
// the field grid writes each texel's body velocity and displacement. A keyed subject that covers part of
// the frame rides as one piece on the subject's spring. Where the subject is the whole frame (Full Frame, an
// opaque input) each texel carries a spring of its own, moved along with what moves there, so every moving
// thing rides with its own lag and overshoot and what stands still stays still.
#pragma once

#include <GL/glew.h>

#include "framework/MultiTargetFramebuffer.h"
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
    void ReleaseTargets();

    ffglex::ShaderProgram neighbourhoodProgram;
    ffglex::ShaderProgram physicsProgram;
    ffglex::ShaderProgram inertiaProgram;
    OpticalFlow flow;
    SubjectSpring subject;
    PingPongTargets body;         // velocity rg, displacement ba
    PingPongTargets localSpring;  // each texel's own spring: displacement rg, spring velocity ba
    PingPongTargets localTrack;   // the two stages of each texel's velocity low-pass
    MultiTargetFramebuffer bodyFramebuffers[2];  // slot i: body, local spring and track at i
    ffglex::RenderTarget neighbourhood;          // field soft mask r, last frame's velocity gb
    ffglex::RenderTarget inertiaField;
    WarmUp warmUp;
    int lowPassRuns = 0;  // for diagnostics and tests
};

}  // namespace fx
