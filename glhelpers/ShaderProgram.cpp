/*
 * Compiles and links GL programs, sharing them through ProgramCache, and sets their uniforms.
 * Compile looks for an entry with the same context, texts and varyings; on a miss it builds the
 * program and hands it to the cache. From then on this object holds one reference, which Release
 * gives back. Uniform locations are remembered per program and cleared when it changes. The
 * context must be current for building, and the program must be in use when a uniform is set.
 */
#include "glhelpers/ShaderProgram.h"

#include <utility>

#include "glhelpers/SourceNames.h"
#include "platform/DebugOutput.h"
#include "platform/GLContext.h"

namespace ffglex {

namespace {

constexpr GLsizei kMaxLogLength = 1024;  // 1023 characters and the terminator

// The length GL reports leaves out the terminator, and a log longer than the buffer is cut to 1023
// characters.
std::string ShaderLog(GLuint shader) {
    char log[kMaxLogLength] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, kMaxLogLength, &length, log);
    return std::string(log, static_cast<size_t>(length));
}

std::string ProgramLog(GLuint program) {
    char log[kMaxLogLength] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(program, kMaxLogLength, &length, log);
    return std::string(log, static_cast<size_t>(length));
}

}  // namespace

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept {
    *this = std::move(other);
}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    if (this != &other) {
        vertexShader = std::exchange(other.vertexShader, 0);
        geometryShader = std::exchange(other.geometryShader, 0);
        fragmentShader = std::exchange(other.fragmentShader, 0);
        program = std::exchange(other.program, 0);
        // The cache reference moves along with the pointer, so the entry's count stays the same
        // and only the new holder releases it.
        cacheEntry = std::exchange(other.cacheEntry, nullptr);
        uniformLocations = std::move(other.uniformLocations);
        feedbackVaryings = std::move(other.feedbackVaryings);
        // A moved-from container has unspecified contents, and old locations would be wrong for a
        // program compiled into the source later.
        other.uniformLocations.clear();
    }
    return *this;
}

bool ShaderProgram::Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText, std::string(), fragmentText);
}

// Returns true with a program held through the cache. Missing texts are refused before Release, so
// the previous program survives that; a failure in compiling or linking leaves nothing held. The
// fragment text may be empty only when feedback varyings are set, and an empty geometry text means
// no such stage.
bool ShaderProgram::Compile(const std::string& vertexText, const std::string& geometryText,
                            const std::string& fragmentText) {
    if (vertexText.empty()) return false;
    if (fragmentText.empty() && feedbackVaryings.empty()) return false;
    Release();

    const ContextIdentity context = CurrentContextIdentity();
    std::string key = ProgramCache::MakeKey(vertexText, geometryText, fragmentText, feedbackVaryings);
    ProgramCache& cache = ProgramCache::Instance();
    // Acquire has already counted this holder. Uniform values live in the GL program, so holders
    // of one entry see each other's values and should set what they depend on before drawing.
    if (ProgramCache::Entry* shared = cache.Acquire(context, key)) {
        cacheEntry = shared;
        program = shared->program;
        uniformLocations.clear();
        return true;
    }

    vertexShader = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
    // A zero name marks a failed stage and stops the later ones from being compiled.
    bool built = vertexShader != 0;
    if (built && !geometryText.empty()) {
        geometryShader = CompileStage(GL_GEOMETRY_SHADER, geometryText, "Geometry Shader error: ");
        built = geometryShader != 0;
    }
    if (built && !fragmentText.empty()) {
        fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
        built = fragmentShader != 0;
    }
    if (built) {
        program = glCreateProgram();
        for (GLuint shader : {vertexShader, geometryShader, fragmentShader}) {
            if (shader != 0) glAttachShader(program, shader);
        }
        // Varyings take effect at link time, so they are named before glLinkProgram. Interleaved
        // capture writes them to one buffer in list order, which is why they are part of the cache
        // key too.
        if (!feedbackVaryings.empty()) {
            std::vector<const char*> names;
            for (const std::string& name : feedbackVaryings) names.push_back(name.c_str());
            glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(),
                                        GL_INTERLEAVED_ATTRIBS);
        }
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            platform::ReportDiagnostic("Fragment Shader error: " + ProgramLog(program));
            built = false;
        }
    }
    if (!built) {
        // No cache entry exists yet, so this deletes the partial program and shaders directly.
        Release();
        return false;
    }

    for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader}) {
        if (*shader != 0) {
            // The linked program no longer needs its shaders. Deleting one that is still attached
            // would only flag it, so it is detached first.
            glDetachShader(program, *shader);
            glDeleteShader(*shader);
            *shader = 0;
        }
    }
    // Ownership passes to the cache with a count of 1; the program must not be deleted directly
    // after this.
    cacheEntry = cache.Insert(context, std::move(key), program);
    uniformLocations.clear();
    return true;
}

GLuint ShaderProgram::CompileStage(GLenum stage, const std::string& text, const char* label) {
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    // With null lengths GL reads the text up to its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // Locations in a part of an assembled text are given as its file and line.
        platform::ReportDiagnostic(label + NameSourceLines(ShaderLog(shader), SourcePartsOf(text)));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void ShaderProgram::Release() {
    if (cacheEntry != nullptr) {
        // The pointer is cleared before the reference is given back, so calling Release again
        // cannot drop a second one. Program must also be 0 before DeleteOwnedObjects, which would
        // otherwise delete a program that others still use.
        ProgramCache::Entry* entry = std::exchange(cacheEntry, nullptr);
        ProgramCache::Instance().Release(entry);
        program = 0;  // the cache owned it
    }
    DeleteOwnedObjects();
    uniformLocations.clear();
}

void ShaderProgram::DeleteOwnedObjects() {
    // Left over only after a failed build: the program was never handed to the cache.
    if (program != 0) {
        // Deleting the program first detaches its shaders, so the deletions below take effect at
        // once.
        glDeleteProgram(program);
        program = 0;
    }
    for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader}) {
        if (*shader != 0) {
            glDeleteShader(*shader);
            *shader = 0;
        }
    }
}

GLint ShaderProgram::GetUniformLocation(const char* name) {
    if (program == 0) return -1;
    auto found = uniformLocations.find(name);
    if (found != uniformLocations.end()) return found->second;
    const GLint location = glGetUniformLocation(program, name);
    // A result of -1 is stored as well, so a name the program lacks is looked up only once.
    uniformLocations.emplace(name, location);
    return location;
}

void ShaderProgram::Set(const char* name, int value) {
    const GLint location = GetUniformLocation(name);
    // glUniform calls write to the program in use, not to this object's. Names without a location
    // are skipped.
    if (location >= 0) glUniform1i(location, value);
}

// Set with two values sends floats, which GL rejects for an ivec2 uniform.
void ShaderProgram::SetInt2(const char* name, int x, int y) {
    const GLint location = GetUniformLocation(name);
    if (location >= 0) glUniform2i(location, x, y);
}
// The argument type picks the overload: Set(name, 1) sends an int and Set(name, 1.0f) a float, and
// GL rejects an int sent to a float uniform.
void ShaderProgram::Set(const char* name, float value) {
    const GLint location = GetUniformLocation(name);
    if (location >= 0) glUniform1f(location, value);
}
void ShaderProgram::Set(const char* name, float x, float y) {
    const GLint location = GetUniformLocation(name);
    if (location >= 0) glUniform2f(location, x, y);
}
void ShaderProgram::Set(const char* name, float x, float y, float z) {
    const GLint location = GetUniformLocation(name);
    if (location >= 0) glUniform3f(location, x, y, z);
}
// The number of values must match the uniform's size, so this one serves a vec4.
void ShaderProgram::Set(const char* name, float x, float y, float z, float w) {
    const GLint location = GetUniformLocation(name);
    if (location >= 0) glUniform4f(location, x, y, z, w);
}

}  // namespace ffglex
