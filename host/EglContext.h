// A headless OpenGL 4.1 core context through EGL: no display server and no window, so the host runs on
// build machines and in CI on Mesa's llvmpipe.
#pragma once

#include <string>

namespace fxhost {

class EglContext {
public:
    // Creates a context and makes it current on the calling thread. Throws std::runtime_error with the
    // reason when no platform gives a 4.1 core context.
    static EglContext Create();

    EglContext() = default;
    EglContext(EglContext&& other) noexcept;
    EglContext& operator=(EglContext&& other) noexcept;
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;
    ~EglContext();

    bool IsValid() const { return context_ != nullptr; }
    void MakeCurrent() const;
    // Leaves the calling thread without a current context.
    void ReleaseCurrent() const;
    void Destroy();

    // The EGLContext and EGLDisplay handles, for code that compares or passes them on.
    void* NativeHandle() const { return context_; }
    void* NativeDisplay() const { return display_; }
    // The platform that answered, for diagnostics: "surfaceless" or "device".
    const std::string& PlatformName() const { return platformName_; }

private:
    EglContext(void* display, void* context, std::string platformName);

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string platformName_;
};

}  // namespace fxhost
