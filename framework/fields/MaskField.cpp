#include "framework/fields/MaskField.h"

#include <cmath>

#include "glhelpers/ScopedBindings.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/PassDrawing.h"
#include "shaders/FieldShaders.h"

namespace fx {

float SmoothingAmin(float edgeSmooth, float frameStep) {
    if (!(edgeSmooth > 0.001f)) return 1.0f;
    return static_cast<float>(1.0 - std::pow(0.9 * edgeSmooth, 60.0 * static_cast<double>(frameStep)));
}

MaskSettings MaskSettingsFor(float scope, float maskSource, float lumaKey, float edgeSmooth,
                             float frameStep) {
    MaskSettings settings;
    settings.maskMode = scope < 0.5f ? 2.0f : maskSource;
    settings.lumaKey = lumaKey;
    settings.amin = SmoothingAmin(edgeSmooth, frameStep);
    return settings;
}

bool MaskField::Compile() {
    return maskProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kMaskFS) &&
           blurProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kBlurFS) &&
           smoothProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kFieldSmoothFS);
}

bool MaskField::Allocate(int newWidth, int newHeight) {
    width = 0;
    height = 0;
    raw.Release();
    scratch.Release();
    smoothed.Release();
    if (!raw.Create(newWidth, newHeight, GL_RGBA16F) || !scratch.Create(newWidth, newHeight, GL_RGBA16F) ||
        !smoothed.Create(newWidth, newHeight, GL_RGBA16F))
        return false;
    width = newWidth;
    height = newHeight;
    warmUp.Restart();
    return true;
}

bool MaskField::IsAllocated(int w, int h) const {
    return width == w && height == h && raw.IsReady() && scratch.IsReady();
}

void MaskField::Release() {
    maskProgram.Release();
    blurProgram.Release();
    smoothProgram.Release();
    raw.Release();
    scratch.Release();
    smoothed.Release();
    width = 0;
    height = 0;
}

void MaskField::Run(const ffglex::ScreenQuad& quad, GLuint inputTexture, float maxU, float maxV,
                    const MaskSettings& settings) {
    const float texelX = 1.0f / static_cast<float>(width);
    const float texelY = 1.0f / static_cast<float>(height);
    {
        ScopedTargetPass pass(raw);
        ffglex::ScopedShaderBinding program(maskProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, inputTexture);
        maskProgram.Set("inputTexture", 0);
        maskProgram.Set("maxUV", maxU, maxV);
        maskProgram.Set("fieldTexel", texelX, texelY);
        maskProgram.Set("maskMode", settings.maskMode);
        maskProgram.Set("lumaKey", settings.lumaKey);
        quad.Draw();
    }
    const struct {
        ffglex::RenderTarget& target;
        const ffglex::RenderTarget& source;
        float dirX, dirY, passIndex;
    } blurs[] = {{scratch, raw, texelX, 0.0f, 0.0f}, {raw, scratch, 0.0f, texelY, 1.0f}};
    for (const auto& blur : blurs) {
        ScopedTargetPass pass(blur.target);
        ffglex::ScopedShaderBinding program(blurProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, blur.source.GetTextureId());
        blurProgram.Set("src", 0);
        blurProgram.Set("dir", blur.dirX, blur.dirY);
        blurProgram.Set("passIndex", blur.passIndex);
        quad.Draw();
    }
    {
        ScopedTargetPass pass(smoothed.Next());
        ffglex::ScopedShaderBinding program(smoothProgram.GetProgramId());
        BoundTextures textures;
        textures.Bind(0, raw.GetTextureId());
        textures.Bind(1, smoothed.Newest().GetTextureId());
        smoothProgram.Set("curTex", 0);
        smoothProgram.Set("prevTex", 1);
        smoothProgram.Set("amin", settings.amin);
        smoothProgram.Set("warm", warmUp.WarmUniform());
        quad.Draw();
    }
    smoothed.Flip();
    warmUp.Advance();
}

}  // namespace fx
