/*
 * Finds live GL objects by asking glIs* about a range of names, since GL offers no call that lists
 * them. A probe of freshly generated names sets the upper end of the range, and the answers are
 * stored as one set of names per kind. Two censuses taken around some work can then be compared by
 * name, or by the number of objects per kind. The context under test must be current whenever a
 * census is taken.
 */
#include "GlObjectCensus.h"

#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace fxhost::test {
namespace {

// Kinds may number their objects separately, so the largest name over the nine kinds serves as one
// limit for them all.
GLuint HighestProbe() {
    GLuint texture = 0, framebuffer = 0, buffer = 0, vertexArray = 0, renderbuffer = 0, sampler = 0;
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
    glGenBuffers(1, &buffer);
    glGenVertexArrays(1, &vertexArray);
    glGenRenderbuffers(1, &renderbuffer);
    glGenSamplers(1, &sampler);
    GLuint query = 0;
    glGenQueries(1, &query);
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const GLuint highest =
        std::max({texture, framebuffer, buffer, vertexArray, renderbuffer, sampler, query, program, shader});
    // The program and the shader are objects from the moment they are created, so the probes must
    // be gone before the scan or they would appear in the census.
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteSamplers(1, &sampler);
    glDeleteQueries(1, &query);
    glDeleteProgram(program);
    glDeleteShader(shader);
    return highest;
}

}  // namespace

GlObjectCensus GlObjectCensus::Take(unsigned headroom) {
    // With a highest probe of 12 and the default headroom, names 1 to 4108 are tried.
    const GLuint upTo = HighestProbe() + headroom;
    // glIs* answers true only for names that became objects, i.e. were bound or created.
    const std::vector<std::pair<std::string, std::function<GLboolean(GLuint)>>> kinds = {
        {"texture", [](GLuint n) { return glIsTexture(n); }},
        {"framebuffer", [](GLuint n) { return glIsFramebuffer(n); }},
        {"renderbuffer", [](GLuint n) { return glIsRenderbuffer(n); }},
        {"buffer", [](GLuint n) { return glIsBuffer(n); }},
        {"vertex array", [](GLuint n) { return glIsVertexArray(n); }},
        {"sampler", [](GLuint n) { return glIsSampler(n); }},
        {"query", [](GLuint n) { return glIsQuery(n); }},
        {"program", [](GLuint n) { return glIsProgram(n); }},
        {"shader", [](GLuint n) { return glIsShader(n); }},
    };
    GlObjectCensus census;
    for (const auto& [kind, isAlive] : kinds) {
        // Indexing creates the entry even if nothing of this kind is alive, so a census holds an
        // empty set rather than lacking the kind.
        std::set<unsigned>& names = census.alive_[kind];
        // Name 0 is never an object of its own in GL, so the scan starts at 1.
        for (GLuint name = 1; name <= upTo; ++name) {
            if (isAlive(name)) names.insert(name);
        }
    }
    return census;
}

// Compares by kind and name: textures 1 and 2 before, 1, 2 and 5 now, gives "texture 5". Objects
// that have disappeared are not reported, and a name deleted and reused for the same kind looks
// unchanged. An empty string means no new names.
std::string GlObjectCensus::NewSince(const GlObjectCensus& before) const {
    std::string report;
    for (const auto& [kind, names] : alive_) {
        const auto earlier = before.alive_.find(kind);
        std::string list;
        for (unsigned name : names) {
            if (earlier == before.alive_.end() || !earlier->second.count(name))
                list += " " + std::to_string(name);
        }
        if (!list.empty()) report += (report.empty() ? "" : ", ") + kind + list;
    }
    return report;
}

std::string GlObjectCensus::Counts() const {
    std::string report;
    for (const auto& [kind, names] : alive_) {
        // Empty sets are left out, so two censuses with equal counts give equal strings.
        if (names.empty()) continue;
        report += (report.empty() ? "" : ", ") + kind + " " + std::to_string(names.size());
    }
    return report;
}

}  // namespace fxhost::test
