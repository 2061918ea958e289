/*
 * Shrinks the mass and the parts' motion to a single texel each, through two chains of float
 * targets, then has a shader step a small state texture from both. Allocate fixes the source size
 * and builds the chains and the state pair, so it must succeed before Run. Run flips the pair
 * after drawing, so StateTexture then returns the new state.
 */
#include "framework/fields/SubjectSpring.h"

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {
namespace {

constexpr int kBlock = 8;  // texels summed per step along each axis

// Rounds up so that a partial block at the edge keeps a texel: 1080 gives 135, then 17, 3 and 1.
int Reduced(int extent) {
    return (extent + kBlock - 1) / kBlock;
}

}  // namespace

bool SubjectSpring::Compile() {
    return sumProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kSubjectSumFS) &&
           springProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kSubjectSpringFS);
}

bool SubjectSpring::Allocate(int width, int height) {
    ReleaseTargets();
    if (width <= 0 || height <= 0) return false;
    sourceWidth = width;
    sourceHeight = height;
    // Runs at least once, so even a 1 x 1 source gets a step; 1920 x 1080 takes four: 240 x 135,
    // 30 x 17, 4 x 3 and 1 x 1.
    do {
        width = Reduced(width);
        height = Reduced(height);
        // Sums over a whole subject: single-precision floats.
        if (!sums.emplace_back().Create(width, height, GL_RGBA32F)) return false;
        if (!partSums.emplace_back().Create(width, height, GL_RGBA32F)) return false;
    } while (width > 1 || height > 1);
    if (!state.Create(kStateTexels, 1, GL_RGBA32F)) return false;
    // The first Run reads one of these before anything has been drawn into it.
    ClearTarget(state[0]);
    ClearTarget(state[1]);
    return true;
}

void SubjectSpring::ReleaseTargets() {
    for (ffglex::RenderTarget& sum : sums) sum.Release();
    for (ffglex::RenderTarget& sum : partSums) sum.Release();
    sums.clear();
    partSums.clear();
    state.Release();
    sourceWidth = 0;
    sourceHeight = 0;
}

void SubjectSpring::Release() {
    ReleaseTargets();
    sumProgram.Release();
    springProgram.Release();
}

GLuint SubjectSpring::SumDown(const ffglex::ScreenQuad& quad, GLuint source,
                              std::vector<ffglex::RenderTarget>& steps) {
    int width = sourceWidth;
    int height = sourceHeight;
    for (ffglex::RenderTarget& sum : steps) {
        Pass pass(sumProgram, Into(sum));
        pass.Read(0, "sourceTex", source);
        // The size of the texture being read, not of the target, so it trails the loop by one
        // step.
        sumProgram.SetInt2("sourceSize", width, height);
        pass.Draw(quad);
        source = sum.GetTextureId();
        width = sum.GetWidth();
        height = sum.GetHeight();
    }
    return source;
}

void SubjectSpring::Run(const ffglex::ScreenQuad& quad, GLuint mass, GLuint partsMotion, float frameStep,
                        float warm, float inertia) {
    const GLuint massSum = SumDown(quad, mass, sums);
    const GLuint partsSum = SumDown(quad, partsMotion, partSums);
    Pass(springProgram, Into(state.Next()))
        .Read(0, "massSumTex", massSum)
        .Read(1, "stateTex", state.Newest().GetTextureId())
        .Read(2, "partsSumTex", partsSum)
        .Set("dt", frameStep)
        .Set("warm", warm)
        .Set("inertia", inertia)
        .Set("texelCount", static_cast<float>(sourceWidth) * static_cast<float>(sourceHeight))
        .Draw(quad);
    state.Flip();
}

}  // namespace fx
