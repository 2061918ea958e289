/*
 * Gets an OpenGL 4.1 core context current without any window, trying the surfaceless platform
 * first and then the EGL devices in the order EGL lists them; the first success wins. Each
 * candidate display goes through the same steps: initialise, bind the API, choose a config, create
 * the context, make it current. Failure reasons pile up in one string, thrown once no candidate is
 * left. The resulting object owns its context but only refers to the display, and moving it hands
 * both handles over.
 */
#include "EglContext.h"

#include "GlEntryPoints.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fxhost {
namespace {

// eglGetError returns the calling thread's last error and resets it, so this has to run before any
// other EGL call. The code is printed in hex as in the EGL headers, for example 0x3009 for
// EGL_BAD_MATCH.
std::string EglErrorText(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

EGLDisplay PlatformDisplay(EGLenum platform, void* nativeDisplay) {
    // EGL 1.5 has the core entry point; older loaders only the EXT one. Both take no attributes here.
    if (auto core =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"))) {
        return core(platform, nativeDisplay, nullptr);
    }
    if (auto ext = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"))) {
        return ext(platform, nativeDisplay, nullptr);
    }
    return EGL_NO_DISPLAY;
}

// Returns the context, or EGL_NO_CONTEXT with the reason in `error`.
EGLContext CreateCoreContext(EGLDisplay display, std::string& error) {
    // Initialising a display that is already initialised is allowed and changes nothing, so a
    // second context on the same display passes here too.
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        error = EglErrorText("eglInitialize");
        return EGL_NO_CONTEXT;
    }
    // The bound API is per-thread state and starts as OpenGL ES, so without this step
    // eglCreateContext would not make a desktop OpenGL context.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
        return EGL_NO_CONTEXT;
    }
    // No surface type: the context is only ever made current without a surface.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // A search that matches nothing still returns EGL_TRUE, which is why the count is tested as
    // well.
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE || configCount < 1) {
        error = "no EGL config renders OpenGL";
        return EGL_NO_CONTEXT;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = EglErrorText("eglCreateContext(OpenGL 4.1 core)");
        return EGL_NO_CONTEXT;
    }
    // Fails where the display does not support contexts without surfaces. The error text is taken
    // before the context is destroyed, because that call would replace the error code.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        error = EglErrorText("eglMakeCurrent without a surface");
        eglDestroyContext(display, context);
        return EGL_NO_CONTEXT;
    }
    return context;
}

// Asks for the count first and then for the handles; the final resize drops unused slots if the
// second call returns fewer. Without the extension the list is empty, and Create simply has no
// devices to try.
std::vector<EGLDeviceEXT> Devices() {
    auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!query) return {};
    EGLint count = 0;
    if (query(0, nullptr, &count) != EGL_TRUE || count <= 0) return {};
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (query(count, devices.data(), &count) != EGL_TRUE) return {};
    devices.resize(static_cast<size_t>(count));
    return devices;
}

}  // namespace

EglContext EglContext::Create() {
    std::string reasons;
    std::string error;
    // Displays are never terminated: EGL does not count initialisations, and other contexts of this process
    // (and the plug-in's caches) may still live on the same display.
    EGLDisplay display = PlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY) {
        EGLContext context = CreateCoreContext(display, error);
        if (context != EGL_NO_CONTEXT) {
            // Entry points are loaded only now because CreateCoreContext has just made the context
            // current on this thread.
            LoadGlEntryPoints();
            return EglContext(display, context, "surfaceless");
        }
        reasons += "surfaceless platform: " + error + "; ";
    } else {
        reasons += "surfaceless platform: no display; ";
    }
    for (EGLDeviceEXT device : Devices()) {
        display = PlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device);
        if (display == EGL_NO_DISPLAY) continue;
        EGLContext context = CreateCoreContext(display, error);
        if (context != EGL_NO_CONTEXT) {
            LoadGlEntryPoints();
            return EglContext(display, context, "device");
        }
        reasons += "device platform: " + error + "; ";
    }
    // The surfaceless attempt added its reason on both of its failing paths, so `reasons` is not
    // empty here and cutting the last two characters removes just the trailing "; ".
    throw std::runtime_error("no headless OpenGL 4.1 core context: " + reasons.substr(0, reasons.size() - 2));
}

EglContext::EglContext(void* display, void* context, std::string platformName)
    : display_(display), context_(context), platformName_(std::move(platformName)) {}

// The source is left with null handles, so its destructor finds nothing to destroy and the context
// keeps a single owner.
EglContext::EglContext(EglContext&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      platformName_(std::move(other.platformName_)) {}

EglContext& EglContext::operator=(EglContext&& other) noexcept {
    if (this != &other) {
        // The old context goes first, since its handle is about to be overwritten. The self-check
        // above keeps a self-move from destroying the context it should keep.
        Destroy();
        display_ = std::exchange(other.display_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
        platformName_ = std::move(other.platformName_);
    }
    return *this;
}

EglContext::~EglContext() {
    Destroy();
}

void EglContext::MakeCurrent() const {
    if (!context_) throw std::runtime_error("EglContext::MakeCurrent on a destroyed context");
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
        throw std::runtime_error(EglErrorText("eglMakeCurrent"));
    }
}

void EglContext::ReleaseCurrent() const {
    // Clears whatever context the calling thread has current, not just this object's, so Destroy
    // compares handles before calling it.
    if (display_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglContext::Destroy() {
    if (!context_) return;
    // EGL puts off destroying a context that is still current, so it is released first; a
    // different current context is left alone. Nulling the handles below makes a second Destroy do
    // nothing.
    if (eglGetCurrentContext() == context_) ReleaseCurrent();
    eglDestroyContext(display_, context_);
    context_ = nullptr;
    display_ = nullptr;
}

}  // namespace fxhost
