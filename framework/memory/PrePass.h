// The pre-pass: the effect's fxPre evaluated once per frame into a smaller float target (the smooth,
// expensive part of the effect), read by the main program and the state passes as preTex.
#pragma once

#include <GL/glew.h>

#include <string>

#include "framework/Pass.h"
#include "framework/RenderSize.h"
#include "framework/memory/MemoryPassInputs.h"
#include "framework/memory/MemorySizes.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

class PrePass {
public:
    // fragmentText: the assembled pre text with the host's header and parameter uniforms in front.
    bool Compile(const std::string& fragmentText);
    void Release();

    // (Re)creates the target when its size changed (RGBA16F; RGBA32F for a fixed size, which holds
    // per-cell data) and redraws all of it; skipped while the target cannot be created.
    void Run(const ffglex::ScreenQuad& quad, const PreSettings& settings, const RenderSize& render,
             const MemoryPassInputs& inputs, int maxTextureSize);

    bool HasResult() const { return width > 0; }
    // preTex on unit 4 and preTexel.
    void BindInto(Pass& pass) const;

    int Width() const { return width; }
    int Height() const { return height; }
    const ffglex::RenderTarget& Target() const { return target; }

private:
    bool EnsureTarget(TargetSize size, GLenum format, int maxTextureSize);

    ffglex::ShaderProgram program;
    ffglex::RenderTarget target;
    int width = 0;
    int height = 0;
};

}  // namespace fx
