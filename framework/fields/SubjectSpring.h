// The subject's velocity and the inertial spring that rides it, kept on the GPU: the subject's mass on the
// finest flow level is summed in 8 x 8 blocks down to one texel, its centre of mass followed from frame to
// frame and filtered, and the spring steps from the change of that velocity. Nothing is read back to the CPU.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "framework/PingPongTargets.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

class SubjectSpring {
public:
    bool Compile();
    // The sum steps for a mass texture of width x height and the state pair, cleared to rest.
    bool Allocate(int sourceWidth, int sourceHeight);
    void Release();

    // Sums the mass texture and steps the spring.
    void Run(const ffglex::ScreenQuad& quad, GLuint mass, GLuint partsMotion, float frameStep, float warm,
             float inertia);

    static constexpr int kStateTexels = 11;
    // 11 x 1: texel 0 (displacement D in uv, spring velocity in uv/s), texel 1 (subject velocity in uv/s
    // after and before the noise gate), texel 2 (centre of mass in uv, mass, how far the subject rides apart:
    // 0 as one piece, 1 each moving thing on its own),
    // texel 3 (the centre's raw velocity this frame and the frame before), texel 4 (the velocity the spring
    // rides, with play), texels 5 to 10 (the raw velocities of the last eleven frames, two to a texel).
    GLuint StateTexture() const { return state.Newest().GetTextureId(); }
    int SumSteps() const { return static_cast<int>(sums.size()); }

private:
    void ReleaseTargets();
    // Sums the source (of the size Allocate was given) down the steps to one texel; returns that texel's.
    GLuint SumDown(const ffglex::ScreenQuad& quad, GLuint source, std::vector<ffglex::RenderTarget>& steps);

    ffglex::ShaderProgram sumProgram;
    ffglex::ShaderProgram springProgram;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::vector<ffglex::RenderTarget> sums;      // the last one is 1 x 1
    std::vector<ffglex::RenderTarget> partSums;  // the same steps for the parts' motion
    PingPongTargets state;
};

}  // namespace fx
