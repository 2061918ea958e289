/*
 * Builds a GL program from a vertex and a fragment text. Each stage is compiled on its own, then
 * both are linked, and the caller owns the returned program name.
 */
#include "HostProgram.h"

#include <GL/glew.h>

#include <stdexcept>

namespace fxhost {
namespace {

GLuint CompileStage(GLenum stage, const char* text, const std::string& what) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // The log has to be read before the shader is deleted. It is cut to fit the buffer, terminator
    // included.
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error(what + " shader: " + log);
    }
    return shader;
}

}  // namespace

uint32_t LinkHostProgram(const char* vertexText, const char* fragmentText, const std::string& what) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexText, what);
    GLuint fragment = 0;
    try {
        fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentText, what);
    } catch (...) {
        // The vertex shader already exists when the fragment stage fails, and would leak without
        // this.
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program,
    // also when linking fails below.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(what + " program does not link: " + log);
    }
    return program;
}

}  // namespace fxhost
