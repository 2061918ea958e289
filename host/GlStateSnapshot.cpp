/*
 * Reads a fixed set of GL bindings and switches into a plain struct, so that two moments can be
 * compared and printed. Capture needs a current context with its entry points loaded; comparing
 * and printing work on the stored values and need no GL. A new field has to be added in Capture,
 * Fields and ToString, or it will be missing from the capture, the comparison or the printout.
 */
#include "GlStateSnapshot.h"

#include <GL/glew.h>

#include <ostream>
#include <sstream>
#include <tuple>

namespace fxhost {
namespace {

int32_t Integer(GLenum name) {
    // Stays 0 when GL rejects the query, since a failed get leaves its output untouched.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

template <size_t N>
std::string List(const std::array<int32_t, N>& values) {
    std::string text;
    for (size_t i = 0; i < N; ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text;
}

// Returns references into the snapshot, not copies, so the tuple must not outlive it. Equality
// looks at exactly the fields tied here.
auto Fields(const GlStateSnapshot& s) {
    return std::tie(s.drawFramebuffer, s.readFramebuffer, s.viewport, s.program, s.activeTexture, s.texture2D,
                    s.sampler, s.vertexArray, s.arrayBuffer, s.blend, s.blendFunc, s.blendEquation,
                    s.depthTest, s.stencilTest, s.scissorTest, s.cullFace, s.colorMask);
}

}  // namespace

GlStateSnapshot GlStateSnapshot::Capture() {
    GlStateSnapshot s;
    s.drawFramebuffer = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = Integer(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.program = Integer(GL_CURRENT_PROGRAM);
    // The raw enum is kept for restoring the unit below, while the snapshot stores the index:
    // GL_TEXTURE3 becomes 3.
    const int32_t activeTexture = Integer(GL_ACTIVE_TEXTURE);
    s.activeTexture = activeTexture - GL_TEXTURE0;
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // Texture and sampler bindings are reported for the active unit, so each unit has to be
        // selected before it is queried.
        glActiveTexture(GL_TEXTURE0 + unit);
        s.texture2D[unit] = Integer(GL_TEXTURE_BINDING_2D);
        s.sampler[unit] = Integer(GL_SAMPLER_BINDING);
    }
    // Without this the context would be left on the last unit queried, and the capture would
    // itself alter the state it records.
    glActiveTexture(static_cast<GLenum>(activeTexture));
    s.vertexArray = Integer(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = Integer(GL_ARRAY_BUFFER_BINDING);
    s.blend = glIsEnabled(GL_BLEND);
    s.blendFunc = {Integer(GL_BLEND_SRC_RGB), Integer(GL_BLEND_DST_RGB), Integer(GL_BLEND_SRC_ALPHA),
                   Integer(GL_BLEND_DST_ALPHA)};
    s.blendEquation = {Integer(GL_BLEND_EQUATION_RGB), Integer(GL_BLEND_EQUATION_ALPHA)};
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    // GL writes GLboolean values, so they go through a local array and are converted to bool one
    // by one.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] == GL_TRUE;
    return s;
}

bool GlStateSnapshot::operator==(const GlStateSnapshot& other) const {
    return Fields(*this) == Fields(other);
}

std::string GlStateSnapshot::ToString() const {
    std::ostringstream out;
    out << "draw framebuffer " << drawFramebuffer << "\n"
        << "read framebuffer " << readFramebuffer << "\n"
        << "viewport " << List(viewport) << "\n"
        << "program " << program << "\n"
        << "active texture unit " << activeTexture << "\n"
        << "2D textures on units 0.." << kTextureUnits - 1 << ": " << List(texture2D) << "\n"
        << "samplers on units 0.." << kTextureUnits - 1 << ": " << List(sampler) << "\n"
        << "vertex array " << vertexArray << ", array buffer " << arrayBuffer << "\n"
        << "blend " << blend << " func " << List(blendFunc) << " equation " << List(blendEquation) << "\n"
        << "depth test " << depthTest << ", stencil test " << stencilTest << ", scissor test " << scissorTest
        << ", cull face " << cullFace << "\n"
        << "colour mask " << colorMask[0] << colorMask[1] << colorMask[2] << colorMask[3] << "\n";
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const GlStateSnapshot& snapshot) {
    return out << snapshot.ToString();
}

}  // namespace fxhost
