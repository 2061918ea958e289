/*
 * Declares exactly one input texture and draws it in the default pass. Render fails before it
 * binds or draws anything when FirstUsableInput finds no texture.
 */
#include "ffgl/ffglqs/Effect.h"

#include "glhelpers/ScopedBindings.h"

namespace ffglqs {

Effect::Effect(bool supportTopLeft) {
    SetMinInputs(1);
    SetMaxInputs(1);
    SetTopLeftTextureOrientationSupported(supportTopLeft);
}

const ffgl::FFGLTextureStruct* FirstUsableInput(const ffgl::ProcessOpenGLStruct* processData) {
    if (processData == nullptr || processData->numInputTextures < 1 || processData->inputTextures == nullptr)
        return nullptr;
    // Only entry 0 is read; further inputs are ignored.
    const ffgl::FFGLTextureStruct* input = processData->inputTextures[0];
    if (input == nullptr || input->Width == 0 || input->Height == 0 || input->HardwareWidth == 0 ||
        input->HardwareHeight == 0)
        return nullptr;
    return input;
}

ffgl::FFResult Effect::Render(ffgl::ProcessOpenGLStruct* processData) {
    const ffgl::FFGLTextureStruct* input = FirstUsableInput(processData);
    if (input == nullptr) return ffgl::kFail;
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding texture(input->Handle);
    // The sampler value must match the unit activated above.
    shader.Set("inputTexture", 0);
    // The casts come first because integer division would give 0 for a partly filled texture; 960
    // of 1024 gives 0.9375.
    shader.Set("maxUV", static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
               static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    quad.Draw();
    return ffgl::kSuccess;
}

}  // namespace ffglqs
