// One headless EGL context per test binary, made current on first use, plus helpers shared by GL tests.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "host/EglContext.h"

namespace fxtest {

// The binary's shared context, current on the calling thread.
fxhost::EglContext& SharedContext();

// Program, texture and framebuffer names alive in the current context within [1, limit].
struct GlObjects {
    std::vector<GLuint> programs, textures, framebuffers;
    bool operator==(const GlObjects& other) const {
        return programs == other.programs && textures == other.textures && framebuffers == other.framebuffers;
    }
};
GlObjects LiveGlObjects(GLuint limit = 512);

// The lines a callable printed on standard output.
std::vector<std::string> StdoutLinesOf(void (*action)(void*), void* argument);

}  // namespace fxtest
