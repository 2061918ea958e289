#include "platform/GLContext.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

namespace platform {

void* CurrentGLContext() {
#if defined(_WIN32)
    return reinterpret_cast<void*>(wglGetCurrentContext());
#else
    // Hosts on Linux use EGL or GLX; each returns a distinct handle per context and none for the other API.
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT) return egl;
    return reinterpret_cast<void*>(glXGetCurrentContext());
#endif
}

}  // namespace platform
