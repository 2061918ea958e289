// Two render targets used alternately: a pass reads the newest and writes the other, then flips.
#pragma once

#include "glhelpers/RenderTarget.h"

namespace fx {

class PingPongTargets {
public:
    bool Create(GLsizei width, GLsizei height, GLenum internalFormat);
    void Release();
    bool IsReady() const { return targets[0].IsReady() && targets[1].IsReady(); }

    ffglex::RenderTarget& Newest() { return targets[index]; }
    const ffglex::RenderTarget& Newest() const { return targets[index]; }
    ffglex::RenderTarget& Next() { return targets[index ^ 1]; }
    ffglex::RenderTarget& operator[](int slot) { return targets[slot]; }
    void Flip() { index ^= 1; }
    int Index() const { return index; }

private:
    ffglex::RenderTarget targets[2];
    int index = 0;
};

}  // namespace fx
