/*
 * Records the host's GL state, switches it to a neutral one and later writes the recorded values
 * back. The constructor reads each value before changing it, and the destructor works from the
 * members filled there, so both must run with the same context current. Some state is only
 * recorded, such as the framebuffers, viewport and program, because passes change it later.
 * Capabilities, colour mask, polygon mode and samplers are also neutralised at once.
 */
#include "glhelpers/GuestState.h"

namespace ffglex {
namespace {

// Every capability here is off in the state the passes assume.
constexpr GLenum kCapabilities[] = {GL_BLEND,
                                    GL_SCISSOR_TEST,
                                    GL_DEPTH_TEST,
                                    GL_STENCIL_TEST,
                                    GL_CULL_FACE,
                                    GL_RASTERIZER_DISCARD,
                                    GL_COLOR_LOGIC_OP,
                                    GL_FRAMEBUFFER_SRGB,
                                    GL_SAMPLE_ALPHA_TO_COVERAGE,
                                    GL_PRIMITIVE_RESTART};

}  // namespace

ScopedGuestState::ScopedGuestState() {
    // The header fixes the size of the enabled array, so adding a capability means changing
    // kCapabilityCount as well; a mismatch stops the build.
    static_assert(sizeof kCapabilities / sizeof kCapabilities[0] == kCapabilityCount);
    for (int i = 0; i < kCapabilityCount; ++i) {
        enabled[i] = glIsEnabled(kCapabilities[i]);
        if (enabled[i]) glDisable(kCapabilities[i]);
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Core profiles keep one mode for both faces; the query answers it in the first value.
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    polygonMode = modes[0];
    if (polygonMode != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Must be read before the loop, which changes the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // Both queries below answer for the active unit only, hence the switch on each pass.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        // A sampler object overrides the filtering and wrapping of our own targets.
        if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), 0);
    }
    // The loop ends with unit 15 active; passes start from unit 0.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour.data());
}

ScopedGuestState::~ScopedGuestState() {
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        // glBindSampler takes the plain index where glActiveTexture takes an enum: unit 3 is 3
        // here and GL_TEXTURE0 + 3 above.
        glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    // Comes after the loop, which leaves its last unit active.
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glUseProgram(static_cast<GLuint>(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    if (polygonMode != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (enabled[i]) glEnable(kCapabilities[i]);
    }
}

}  // namespace ffglex
