// The host's side of a frame: the input texture it hands to the plug-in, the framebuffer it asks the
// plug-in to draw into, and the read-back of what was drawn. GL objects are created lazily with the host's
// context current and released by Release(); constructor and destructor never touch GL.
#pragma once

#include "Image.h"

#include <ffgl/FFGLTypes.h>

#include <cstdint>
#include <string>

namespace fxhost {

class PluginLibrary;

// How much larger than the picture the input texture is allocated. Hosts that pad (to a multiple of 64, or
// a power of two) make a plug-in scale its texture coordinates by width / hardwareWidth.
enum class TextureSizing { kExact, kMultipleOf64, kPowerOfTwo };
// Float formats keep the straight -> premultiplied -> straight round trip exact; RGBA8 is what most hosts
// use.
enum class TextureFormat { kRgba8, kRgba16F, kRgba32F };

int HardwareExtent(int extent, TextureSizing sizing);
bool ParseTextureSizing(const std::string& text, TextureSizing& sizing);  // "exact", "pad64", "pow2"
bool ParseTextureFormat(const std::string& text, TextureFormat& format);  // "rgba8", "rgba16f", "rgba32f"

struct FrameRendererOptions {
    TextureSizing inputSizing = TextureSizing::kExact;
    TextureFormat inputFormat = TextureFormat::kRgba32F;
    TextureFormat outputFormat = TextureFormat::kRgba32F;
};

class FrameRenderer {
public:
    explicit FrameRenderer(FrameRendererOptions options = {}) : options_(options) {}
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    const FrameRendererOptions& Options() const { return options_; }

    // Uploads the picture premultiplied, its top row at the texture's top (v = 1), as an API 2.1 plug-in
    // expects. The texture is reallocated only when the hardware size changes.
    void SetInput(const Image& picture);
    void SetInput(const PremultipliedImage& picture);
    bool HasInput() const { return inputTexture_ != 0; }
    ffgl::FFGLTextureStruct InputTexture() const;

    // The size of the host framebuffer; reallocated only when it changes.
    void SetOutputSize(int width, int height);
    int OutputWidth() const { return outputWidth_; }
    int OutputHeight() const { return outputHeight_; }
    ffgl::FFGLViewportStruct Viewport() const;

    // The state a host has around every plug-in call: its framebuffer bound for drawing and reading, the
    // viewport over the whole output, program 0, texture unit 0 active and no texture bound.
    void BindHostState() const;

    // Clears the host framebuffer to transparent black, binds the host state and calls code 17 with the
    // input (none when no input was set). Returns the plug-in's answer.
    ffgl::FFResult Process(const PluginLibrary& library, void* instance) const;

    // What the plug-in drew, top row first.
    PremultipliedImage ReadPremultiplied() const;
    Image Read() const;

    uint32_t InputTextureName() const { return inputTexture_; }
    uint32_t OutputTextureName() const { return outputTexture_; }
    uint32_t FramebufferName() const { return framebuffer_; }

    void Release();

private:
    void UploadPremultiplied(const float* pixels, int width, int height);

    FrameRendererOptions options_;
    uint32_t inputTexture_ = 0;
    int inputWidth_ = 0, inputHeight_ = 0;
    int inputHardwareWidth_ = 0, inputHardwareHeight_ = 0;
    uint32_t outputTexture_ = 0;
    uint32_t framebuffer_ = 0;
    int outputWidth_ = 0, outputHeight_ = 0;
};

}  // namespace fxhost
