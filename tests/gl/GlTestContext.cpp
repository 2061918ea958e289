/*
 * Creates the test binary's EGL context on demand, lists live GL objects by probing their names,
 * and collects the lines an action prints.
 */
#include "tests/gl/GlTestContext.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/GlEntryPoints.h"
#include "platform/GLLoader.h"

namespace fxtest {

fxhost::EglContext& SharedContext() {
    // The initialiser runs once, on the first call. MakeCurrent below runs on every call, so a
    // test that switched contexts gets this one back.
    static fxhost::EglContext context = [] {
        fxhost::EglContext created = fxhost::EglContext::Create();
        fxhost::LoadGlEntryPoints();
        return created;
    }();
    context.MakeCurrent();
    return context;
}

GlObjects LiveGlObjects(GLuint limit) {
    GlObjects objects;
    // Probing starts at 1 because GL reserves name 0.
    for (GLuint name = 1; name <= limit; ++name) {
        if (glIsProgram(name)) objects.programs.push_back(name);
        if (glIsTexture(name)) objects.textures.push_back(name);
        if (glIsFramebuffer(name)) objects.framebuffers.push_back(name);
    }
    return objects;
}

std::vector<std::string> StdoutLinesOf(void (*action)(void*), void* argument) {
    ::testing::internal::CaptureStdout();
    action(argument);
    std::istringstream output(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    return lines;
}

}  // namespace fxtest
