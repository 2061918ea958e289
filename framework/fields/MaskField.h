// The subject on the 480-wide field grid: coverage, a narrow and a wide blur of it, and luma, smoothed over
// time by Edge_Smooth. Sampled by effects as maskField.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"
#include "framework/fields/TemporalPasses.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

struct MaskSettings {
    float maskMode = 0.0f;  // 0 alpha, 1 luma key, 2 whole frame
    float lumaKey = 0.12f;
    float amin = 1.0f;  // smallest share of the new field taken per frame
};

// The Scope / Mask_Source / Luma_Key / Edge_Smooth parameters as the mask passes use them.
MaskSettings MaskSettingsFor(float scope, float maskSource, float lumaKey, float edgeSmooth, float frameStep);

class MaskField {
public:
    bool Compile();
    // Creates the raw, scratch and smoothed targets at w x h; restarts the warm-up.
    bool Allocate(int width, int height);
    bool IsAllocated(int width, int height) const;
    void Release();

    // The four passes: mask, horizontal and vertical blur, temporal smoothing. Leaves the viewport at the
    // field size.
    void Run(const ffglex::ScreenQuad& quad, GLuint inputTexture, float maxU, float maxV,
             const MaskSettings& settings);

    // The newest smoothed field.
    GLuint Texture() const { return smoothed.Newest().GetTextureId(); }
    GLuint RawTexture() const { return raw.GetTextureId(); }
    int Width() const { return width; }
    int Height() const { return height; }
    const WarmUp& GetWarmUp() const { return warmUp; }

private:
    ffglex::ShaderProgram maskProgram;
    ffglex::ShaderProgram blurProgram;
    ffglex::ShaderProgram smoothProgram;
    ffglex::RenderTarget raw;
    ffglex::RenderTarget scratch;
    PingPongTargets smoothed;
    WarmUp warmUp;
    int width = 0;
    int height = 0;
};

}  // namespace fx
