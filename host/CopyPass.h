// The host's own pass-through: draws the input texture into the bound framebuffer. It is the baseline a
// benchmark compares an effect with, measured in the same run on the same machine.
#pragma once

#include <cstdint>

namespace fxhost {

class CopyPass {
public:
    CopyPass() = default;
    CopyPass(const CopyPass&) = delete;
    CopyPass& operator=(const CopyPass&) = delete;

    // Draws the visible part of the texture (maxU x maxV of it) over the current viewport. Compiles its
    // program on first use; leaves program 0, unit 0 and no texture bound.
    void Draw(uint32_t texture, float maxU, float maxV);
    void Release();

private:
    uint32_t program_ = 0;
    uint32_t vertexArray_ = 0;
    int maxUVLocation_ = -1;
};

}  // namespace fxhost
