#include "framework/fields/SubjectSpring.h"

#include "glhelpers/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "shaders/FieldShaders.h"

namespace fx {
namespace {

constexpr int kBlock = 8;  // texels summed per step along each axis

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
    do {
        width = Reduced(width);
        height = Reduced(height);
        // Sums over a whole subject: single-precision floats.
        if (!sums.emplace_back().Create(width, height, GL_RGBA32F)) return false;
    } while (width > 1 || height > 1);
    if (!state.Create(4, 1, GL_RGBA32F)) return false;
    ClearTarget(state[0]);
    ClearTarget(state[1]);
    return true;
}

void SubjectSpring::ReleaseTargets() {
    for (ffglex::RenderTarget& sum : sums) sum.Release();
    sums.clear();
    state.Release();
    sourceWidth = 0;
    sourceHeight = 0;
}

void SubjectSpring::Release() {
    ReleaseTargets();
    sumProgram.Release();
    springProgram.Release();
}

void SubjectSpring::Run(const ffglex::ScreenQuad& quad, GLuint mass, float frameStep, float warm,
                        float inertia) {
    GLuint source = mass;
    int width = sourceWidth;
    int height = sourceHeight;
    for (ffglex::RenderTarget& sum : sums) {
        ScopedTargetPass pass(sum);
        ffglex::ScopedShaderBinding binding(sumProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, source);
        sumProgram.Set("sourceTex", 0);
        const GLint sizeLocation = sumProgram.GetUniformLocation("sourceSize");
        if (sizeLocation >= 0) glUniform2i(sizeLocation, width, height);
        quad.Draw();
        source = sum.GetTextureId();
        width = sum.GetWidth();
        height = sum.GetHeight();
    }
    {
        ScopedTargetPass pass(state.Next());
        ffglex::ScopedShaderBinding binding(springProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, source);
        textures.Bind(1, state.Newest().GetTextureId());
        springProgram.Set("massSumTex", 0);
        springProgram.Set("stateTex", 1);
        springProgram.Set("dt", frameStep);
        springProgram.Set("warm", warm);
        springProgram.Set("inertia", inertia);
        quad.Draw();
    }
    state.Flip();
}

}  // namespace fx
