#include "framework/fields/MotionField.h"

#include <algorithm>
#include <cmath>

#include "glhelpers/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "shaders/FieldShaders.h"

namespace fx {

float DecayPerFrame(float motionDecay, float frameStep) {
    const double base = std::clamp(static_cast<double>(motionDecay), 0.0, 0.999);
    return static_cast<float>(std::pow(base, 60.0 * static_cast<double>(frameStep)));
}

bool MotionField::Compile() {
    return program.Compile(ffglqs::kPassThroughVertexText, shaders::kMotionFS);
}

bool MotionField::Allocate(int width, int height) {
    targets.Release();
    if (!targets.Create(width, height, GL_RGBA16F)) return false;
    ClearTarget(targets[0]);
    ClearTarget(targets[1]);
    warmUp.Restart();
    return true;
}

void MotionField::Release() {
    program.Release();
    targets.Release();
}

void MotionField::Run(const ffglex::ScreenQuad& quad, GLuint inputTexture, float maxU, float maxV,
                      float sensitivity, float decay) {
    ffglex::RenderTarget& next = targets.Next();
    {
        ScopedTargetPass pass(next);
        ffglex::ScopedShaderBinding binding(program.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, inputTexture);
        textures.Bind(1, targets.Newest().GetTextureId());
        program.Set("inputTexture", 0);
        program.Set("prevTex", 1);
        program.Set("maxUV", maxU, maxV);
        program.Set("fieldTexel", 1.0f / static_cast<float>(next.GetWidth()),
                    1.0f / static_cast<float>(next.GetHeight()));
        program.Set("sens", sensitivity);
        program.Set("decay", decay);
        program.Set("warm", warmUp.WarmUniform());
        quad.Draw();
    }
    targets.Flip();
    warmUp.Advance();
}

}  // namespace fx
