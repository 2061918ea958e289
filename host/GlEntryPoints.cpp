#include "GlEntryPoints.h"

#include <GL/glew.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace fxhost {

void LoadGlEntryPoints() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Debian's GLEW is built for GLX: under EGL it answers "no GLX display" after loading every GL entry
    // point, which is all the host needs.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        throw std::runtime_error(std::string("GLEW could not load the GL entry points: ") +
                                 reinterpret_cast<const char*>(glewGetErrorString(result)));
    }
    if (!GLEW_VERSION_4_1) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        throw std::runtime_error(std::string("OpenGL 4.1 is required, the context offers ") +
                                 (version ? version : "no version"));
    }
    loaded = true;
}

}  // namespace fxhost
