// One plug-in instance whose last debris composite can be drawn again, with the bins or with the full loop
// (every pixel walks all 96 pieces: the reference), into targets laid out as the host's framebuffer.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"
#include "tests/gl/DebrisReference.h"
#include "tests/gl/DebrisTestSupport.h"

namespace fxtest {

struct CompositeSize {
    int width;
    int height;
    float renderScale;  // the Render_Scale option's value; 1 is 100 %, 3 is 50 %
    int originX = 0;    // the viewport's place in the host's framebuffer
    int originY = 0;
};

std::string Describe(const CompositeSize& size);

class CompositeHost {
public:
    // The targets hold RGBA32F, so the comparisons see every bit; a benchmark takes RGBA8, as hosts draw
    // into.
    CompositeHost(const CompositeSize& size, int row, float debris, GLenum targetFormat = GL_RGBA32F);
    ~CompositeHost();
    CompositeHost(const CompositeHost&) = delete;
    CompositeHost& operator=(const CompositeHost&) = delete;

    // One frame of the input at the next host time (1/60 s on).
    ::testing::AssertionResult Frame(const Picture& input);
    // The frame's composite drawn again with the bins or the full loop, read over the viewport.
    Picture Again(bool fullLoop);
    // The same, drawn and not read (for timing).
    void Draw(bool fullLoop);
    // A plain copy of a texture of the same size into the same target, drawn the same way (for timing).
    void DrawCopy();
    // The pieces into the current state.
    void Put(const std::vector<PieceTexels>& pieces);

    CompositeSize size;
    TestHost host;

private:
    ffglex::ScreenQuad quad;
    ffglex::RenderTarget targets[2];
    ffglex::ShaderProgram copyProgram;
    double time = 10.0;
};

// A live piece (life 0.8) at the given place, velocity, size and depth, a little turned and tilted.
DebrisPiece LivePiece(float x, float y, float vx, float vy, float size, float z);

}  // namespace fxtest
