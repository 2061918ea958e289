// The quick-start effect base: one input, and a default pass that draws the main program over it.
#pragma once

#include "ffgl/ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    explicit Effect(bool supportTopLeft);
    ~Effect() override = default;

    // Draws the main program (already bound, uniforms uploaded) into the bound framebuffer with the input
    // on unit 0.
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* processData) override;
};

// The first input of a frame, or null when the host sent none or one with an empty size (a zero hardware
// size would divide by zero in the texture scale).
const ffgl::FFGLTextureStruct* FirstUsableInput(const ffgl::ProcessOpenGLStruct* processData);

}  // namespace ffglqs
