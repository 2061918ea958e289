#include "framework/memory/PrePass.h"

#include "ffgl/ffglqs/Plugin.h"

namespace fx {

namespace {
constexpr GLuint kPreUnit = 4;
}

bool PrePass::Compile(const std::string& fragmentText) {
    // The main program's vertex text: i_uv / maxUV is the target's own 0..1 coordinate.
    return program.Compile(ffglqs::kMainVertexText, fragmentText);
}

void PrePass::Release() {
    program.Release();
    target.Release();
    width = 0;
    height = 0;
}

bool PrePass::EnsureTarget(TargetSize size, GLenum format, int maxTextureSize) {
    if (size == TargetSize{width, height} && target.IsReady()) return true;
    target.Release();
    width = 0;
    height = 0;
    // A fixed size the context cannot hold fails like any other creation, without a GL error.
    if (size.width > maxTextureSize || size.height > maxTextureSize) return false;
    if (!target.Create(size.width, size.height, format)) return false;
    width = size.width;
    height = size.height;
    return true;
}

void PrePass::Run(const ffglex::ScreenQuad& quad, const PreSettings& settings, const RenderSize& render,
                  const MemoryPassInputs& inputs, int maxTextureSize) {
    const GLenum format = settings.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    if (!EnsureTarget(PreSize(render, settings, maxTextureSize), format, maxTextureSize)) return;
    // Not cleared: every frame redraws all of it.
    Pass pass(program, Into(target));
    if (inputs.uploadHostUniforms) inputs.uploadHostUniforms(program);
    pass.Set("resolution", static_cast<float>(render.width), static_cast<float>(render.height))
        .Read(0, "inputTexture", inputs.inputTexture)
        .Set("maxUV", inputs.maxU, inputs.maxV)
        .Read(1, "maskField", inputs.maskField)
        .Set("fieldTexel", inputs.fieldTexelX, inputs.fieldTexelY)
        .Set("beatClock", inputs.beatClock);
    // Only the texel size: the target being drawn is not bound for reading.
    pass.Set("preTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    if (inputs.motionEnabled) pass.Read(3, "motionField", inputs.motionField);
    pass.Read(5, "physField", inputs.physField);
    pass.Draw(quad);
}

void PrePass::BindInto(Pass& pass) const {
    pass.Read(kPreUnit, "preTex", target.GetTextureId())
        .Set("preTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
}

}  // namespace fx
