/*
 * Takes a plug-in instance through its life against a renderer of its own. Create comes first, as
 * the other calls pass on the handle it stores. Each method binds the host state before it calls
 * the library, so what an earlier call left bound does not carry over.
 */
#include "HostedInstance.h"

#include <gtest/gtest.h>

namespace fxhost::test {

HostedInstance::HostedInstance(const PluginLibrary& library, FrameRendererOptions options)
    : library_(library), renderer_(options) {}

bool HostedInstance::Create(int width, int height) {
    renderer_.SetOutputSize(width, height);
    renderer_.BindHostState();
    instance_ = library_.Instantiate(renderer_.Viewport());
    return instance_ != nullptr;
}

bool HostedInstance::Resize(int width, int height) {
    renderer_.SetOutputSize(width, height);
    renderer_.BindHostState();
    return library_.Resize(instance_, renderer_.Viewport()) == ffgl::kSuccess;
}

PremultipliedImage HostedInstance::Render(const FrameSource& source, int index, double fps) {
    const double seconds = index / fps;
    renderer_.BindHostState();
    EXPECT_EQ(library_.SetTime(instance_, seconds), ffgl::kSuccess) << "set time, frame " << index;
    renderer_.SetInput(source.Frame(index, seconds, renderer_.OutputWidth(), renderer_.OutputHeight()));
    EXPECT_EQ(renderer_.Process(library_, instance_), ffgl::kSuccess) << "process, frame " << index;
    return renderer_.ReadPremultiplied();
}

bool HostedInstance::Destroy() {
    bool ok = true;
    // The handle is null before Create, after a failed one and after an earlier Destroy; then only
    // the renderer is released and the answer is true.
    if (instance_) {
        renderer_.BindHostState();
        ok = library_.Deinstantiate(instance_) == ffgl::kSuccess;
        instance_ = nullptr;
    }
    renderer_.Release();
    return ok;
}

}  // namespace fxhost::test
