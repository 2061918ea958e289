// The GL state a guest in a host's context must leave as it found it, captured so that two moments can be
// compared. Capturing changes nothing: the active texture unit is put back after the per-unit queries.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace fxhost {

struct GlStateSnapshot {
    static constexpr int kTextureUnits = 16;

    int32_t drawFramebuffer = 0;
    int32_t readFramebuffer = 0;
    std::array<int32_t, 4> viewport{};
    int32_t program = 0;
    int32_t activeTexture = 0;  // as an index from GL_TEXTURE0
    std::array<int32_t, kTextureUnits> texture2D{};
    std::array<int32_t, kTextureUnits> sampler{};
    int32_t vertexArray = 0;
    int32_t arrayBuffer = 0;
    bool blend = false;
    std::array<int32_t, 4> blendFunc{};  // source RGB, destination RGB, source alpha, destination alpha
    std::array<int32_t, 2> blendEquation{};
    bool depthTest = false;
    bool stencilTest = false;
    bool scissorTest = false;
    bool cullFace = false;
    std::array<bool, 4> colorMask{};

    static GlStateSnapshot Capture();

    bool operator==(const GlStateSnapshot& other) const;
    bool operator!=(const GlStateSnapshot& other) const { return !(*this == other); }
    // Every field, one per line: what a failing test prints.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const GlStateSnapshot& snapshot);

}  // namespace fxhost
