// One plug-in instance with the host objects it renders into, driven the way a host drives it.
#pragma once

#include "FrameRenderer.h"
#include "FrameSource.h"
#include "PluginLibrary.h"

namespace fxhost::test {

class HostedInstance {
public:
    HostedInstance(const PluginLibrary& library, FrameRendererOptions options = {});

    // Instantiates at the given size with the host framebuffer bound, as code 18 expects.
    bool Create(int width, int height);
    // Code 23 after the host framebuffer took the new size.
    bool Resize(int width, int height);
    // Host time index/fps, the source's frame at the output size, code 17; the picture read back. The
    // plug-in's answer is checked with a gtest expectation.
    PremultipliedImage Render(const FrameSource& source, int index, double fps = 30.0);
    // Code 19 and the host's own objects.
    bool Destroy();

    void* Handle() const { return instance_; }
    FrameRenderer& Renderer() { return renderer_; }

private:
    const PluginLibrary& library_;
    FrameRenderer renderer_;
    void* instance_ = nullptr;
};

}  // namespace fxhost::test
