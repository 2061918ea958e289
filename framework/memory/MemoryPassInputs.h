// What the pre-pass and the state passes read besides their own targets: the frame's input, the fields and
// the beat clock, bound the way the main pass binds them, and the host's uniforms.
#pragma once

#include <GL/glew.h>

#include <functional>

#include "glhelpers/ShaderProgram.h"

namespace fx {

struct MemoryPassInputs {
    GLuint inputTexture = 0;  // the frame's input (the stabilised copy when that stage ran)
    float maxU = 1.0f;
    float maxV = 1.0f;
    GLuint maskField = 0;  // the newest smoothed mask field
    float fieldTexelX = 0.0f;
    float fieldTexelY = 0.0f;
    float beatClock = 0.0f;
    bool motionEnabled = false;
    GLuint motionField = 0;
    GLuint physField = 0;
    // Uploads the standard and parameter uniforms to the bound program, as the host's frame does for the
    // main program.
    std::function<void(ffglex::ShaderProgram&)> uploadHostUniforms;
};

}  // namespace fx
