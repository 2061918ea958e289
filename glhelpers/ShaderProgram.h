// The holder of one GLSL program slot. Identical sources in one GL context share one linked program
// through the ProgramCache. Move-only; touches GL only in Compile, Release and the uniform setters.
#pragma once

#include <GL/glew.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "glhelpers/ProgramCache.h"

namespace ffglex {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ~ShaderProgram() = default;  // no GL here: Release() runs in the owner's GL clean-up

    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    bool Compile(const std::string& vertexText, const std::string& geometryText,
                 const std::string& fragmentText);
    void Release();

    bool IsReady() const { return program != 0; }
    GLuint GetProgramId() const { return program; }
    GLint GetUniformLocation(const char* name);

    // Setters on the program currently bound (see ffglex::ScopedShaderBinding).
    void Set(const char* name, int value);
    void SetInt2(const char* name, int x, int y);
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z);
    void Set(const char* name, float x, float y, float z, float w);

private:
    GLuint CompileStage(GLenum stage, const std::string& text, const char* label);
    void DeleteOwnedObjects();

    GLuint vertexShader = 0;
    GLuint geometryShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    ProgramCache::Entry* cacheEntry = nullptr;
    std::unordered_map<std::string, GLint> uniformLocations;
    std::vector<std::string> feedbackVaryings;  // none in this plug-in; part of the cache key all the same
};

}  // namespace ffglex
