#include "platform/GLLoader.h"

#include <GL/glew.h>

#include <mutex>

namespace platform {

bool EnsureGLLoaded() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    // A failed attempt (no context current, say) is retried by the next instance.
    if (loaded) return true;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Debian's GLEW is built for GLX: under EGL it reports that no GLX display exists, but only after it
    // has loaded every GL entry point, which is all this plug-in needs.
#if defined(GLEW_ERROR_NO_GLX_DISPLAY)
    const bool usable = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
#else
    const bool usable = result == GLEW_OK;
#endif
    loaded = usable && GLEW_VERSION_4_1;
    return loaded;
}

}  // namespace platform
