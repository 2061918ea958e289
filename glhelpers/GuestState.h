// The whole of a frame's GL work runs as a guest in the host's context: whatever the host left on (blending,
// scissor, depth, stencil, culling, a colour mask, sampler objects, sRGB writes, a polygon mode) would change
// what our passes write. This scope records that state, sets the neutral state every pass assumes, and puts
// the host's state back exactly as it was, bindings included, when it ends.
#pragma once

#include <GL/glew.h>

#include <array>

namespace ffglex {

class ScopedGuestState {
public:
    // Texture units whose 2D texture and sampler bindings are recorded and restored.
    static constexpr int kTextureUnits = 16;

    ScopedGuestState();
    ~ScopedGuestState();
    ScopedGuestState(const ScopedGuestState&) = delete;
    ScopedGuestState& operator=(const ScopedGuestState&) = delete;

private:
    static constexpr int kCapabilityCount = 10;
    std::array<GLboolean, kCapabilityCount> enabled{};
    std::array<GLboolean, 4> colourMask{};
    GLint polygonMode = GL_FILL;
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    std::array<GLint, 4> viewport{};
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    std::array<GLint, kTextureUnits> textures{};
    std::array<GLint, kTextureUnits> samplers{};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    std::array<GLfloat, 4> clearColour{};
};

}  // namespace ffglex
