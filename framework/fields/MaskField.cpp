/*
 * Turns the input texture into the smoothed mask field in four draws per frame. The mask is drawn
 * into the raw target, blurred through the scratch target and back, then blended with the previous
 * smoothed field into the other slot of a ping-pong pair. Run divides by the field size, so a
 * successful Allocate has to come first.
 */
#include "framework/fields/MaskField.h"

#include <cmath>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "framework/ShaderAssembly.h"
#include "glhelpers/ScopedBindings.h"
#include "shaders/FieldShaders.h"

namespace fx {

MaskSettings MaskSettingsFor(float scope, float maskSource, float lumaKey, float edgeSmooth,
                             float frameStep) {
    MaskSettings settings;
    // A scope below 0.5 overrides the mask source: 0.3 with source 1 gives mode 2, the whole
    // frame, while 0.7 with source 1 keeps the luma key.
    settings.maskMode = scope < 0.5f ? 2.0f : maskSource;
    settings.lumaKey = lumaKey;
    settings.amin = SmoothingAmin(edgeSmooth, frameStep);
    return settings;
}

bool MaskField::Compile() {
    return maskProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kMaskFS) &&
           blurProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kBlurFS) &&
           smoothProgram.Compile(
               ffglqs::kPassThroughVertexText,
               WithLibrary(shaders::kFieldSmoothFS, shaders::kFieldSmoothFSFile,
                           shaders::kTemporalSmoothingGLSL, shaders::kTemporalSmoothingGLSLFile));
}

bool MaskField::Allocate(int newWidth, int newHeight) {
    // Zero until all three targets exist, so after a failure IsAllocated does not report the
    // requested size as present.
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
    // The smoothed pair is not cleared, so the warm-up is what tells the smoothing pass that no
    // previous field exists yet.
    warmUp.Restart();
    return true;
}

bool MaskField::IsAllocated(int w, int h) const {
    // The smoothed pair needs no test of its own: the size is set only after it was created.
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
    Pass(maskProgram, Into(raw))
        .Read(0, "inputTexture", inputTexture)
        .Set("maxUV", maxU, maxV)
        .Set("fieldTexel", texelX, texelY)
        .Set("maskMode", settings.maskMode)
        .Set("lumaKey", settings.lumaKey)
        .Draw(quad);
    // The separable blur: across into the scratch target, then down back into the raw one.
    Pass(blurProgram, Into(scratch))
        .Read(0, "src", raw.GetTextureId())
        .Set("dir", texelX, 0.0f)
        .Set("passIndex", 0.0f)
        .Draw(quad);
    // Overwrites the unblurred mask, so after Run the raw target holds the blurred field before
    // temporal smoothing.
    Pass(blurProgram, Into(raw))
        .Read(0, "src", scratch.GetTextureId())
        .Set("dir", 0.0f, texelY)
        .Set("passIndex", 1.0f)
        .Draw(quad);
    Pass(smoothProgram, Into(smoothed.Next()))
        .Read(0, "curTex", raw.GetTextureId())
        .Read(1, "prevTex", smoothed.Newest().GetTextureId())
        .Set("amin", settings.amin)
        .Set("warm", warmUp.WarmUniform())
        .Draw(quad);
    // Flipped after the draw, so Texture() gives this frame's field and the next frame reads it as
    // prevTex.
    smoothed.Flip();
    warmUp.Advance();
}

}  // namespace fx
