// The debris pieces: 96 pieces whose state lives in float textures and is advanced on the GPU once per
// frame, the atlas that keeps the square of picture each piece broke off, and the composite that draws the
// pieces over and under the effect image as the frame's output.
//
// Piece i owns texel (i, 0) of four 96 x 1 state textures, one per stage:
//   0: pos.x, pos.y, vel.x, vel.y    1: life, grav, ang, spin
//   2: size, sd, spawned, lifeS      3: z, vz, tilt, tspd
// Two sets of state and atlas ping-pong: debrisCur holds the current one. Before the composite a bin pass
// sorts the pieces into tiles of kDebrisBinTile x kDebrisBinTile output pixels, so the composite walks only
// the pieces that can reach its tile.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "framework/debris/DebrisMaterials.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

class Pass;

constexpr int kDebrisPieces = 96;
constexpr int kDebrisStages = 4;
constexpr int kDebrisAtlasWidth = 384;  // 12 x 8 tiles of 32 x 32
constexpr int kDebrisAtlasHeight = 256;
constexpr int kDebrisBinTile = 32;
constexpr int kDebrisShapes =
    9;  // the composite's piece shapes; a material's shape out of range draws the last

// What a frame's debris passes read from the rest of the frame.
struct DebrisFrame {
    GLuint effectImage = 0;   // this frame's effect image (premultiplied), drawn at the render size
    GLuint physicsField = 0;  // rg: body velocity, frame units per second
    GLuint maskField = 0;     // r mask, g small blur, b large blur
    GLuint motionField = 0;   // the motion history, or the mask field when motion is off
    bool useMotion = false;
    float dt = 1.0f / 60.0f;
    float aspect = 1.7778f;
};

class DebrisSystem {
public:
    // The simulation, composite, atlas and bin programs, compiled on first need in that order. A failure
    // releases all four and latches: false from then on until Release.
    bool EnsurePrograms();
    // The state and atlas targets, created once per context and cleared (every piece dead); they survive
    // render-size changes. A failure releases what was made, so the next frame tries again in full.
    bool EnsureTargets(int width, int height);
    // Programs and targets; the stored size goes back to 0 x 0 and the compile latch is cleared. The current
    // set, the clock and the frame count are kept.
    void Release();

    // One frame: the clock, the four simulation passes into the other set, the atlas capture, the flip.
    void Step(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, const DebrisMaterial& material,
              const DebrisUserSettings& user);
    // The pieces over and under the effect image, into the framebuffer and viewport bound at the call: the
    // bin pass for the viewport's tiles, then the composite. Should the bin target fail, every pixel walks
    // all pieces (the full loop, compiled then).
    void Composite(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, const DebrisMaterial& material);

    // The render size last given (0 x 0 before the first) and the aspect the passes use.
    int StoredWidth() const { return storedWidth; }
    int StoredHeight() const { return storedHeight; }
    float Aspect() const;

    // For diagnostics and tests.
    const ffglex::RenderTarget& State(int set, int stage) const { return debrisState[set][stage]; }
    const ffglex::RenderTarget& Atlas(int set) const { return debrisAtlas[set]; }
    int Current() const { return debrisCur; }
    float Time() const { return debrisTime; }
    uint32_t Frame() const { return debrisFrame; }
    bool CompileFailed() const { return debrisCompileFailed; }
    const ffglex::RenderTarget& Bins() const { return debrisBins; }
    // Tests only: the last frame's composite again, into the framebuffer and viewport bound at the call,
    // with the bins or with the full loop (every pixel walks all 96 pieces: the reference). Nothing before
    // the first composite.
    void CompositeAgain(const ffglex::ScreenQuad& quad, bool fullLoop);
    // The simulation's seed for a frame count: it repeats only after 9973 frames.
    static float FrameSeed(uint32_t frame);

private:
    void ReleaseTargets();
    void Simulate(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, const DebrisMaterial& material,
                  const DebrisUserSettings& user, float seed);
    void CaptureAtlas(const ffglex::ScreenQuad& quad, const DebrisFrame& frame);
    void Bin(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, const DebrisMaterial& material,
             int viewWidth, int viewHeight);
    // The composite's program for a shape, binned or with the full loop, compiled at its first use; null
    // when it does not compile (tried once).
    ffglex::ShaderProgram* CompositeProgram(int shape, bool fullLoop);
    void Draw(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, const DebrisMaterial& material,
              bool fullLoop);
    void SetComposite(Pass& pass, const DebrisFrame& frame, const DebrisMaterial& material,
                      const GLint (&viewport)[4]) const;

    ffglex::ShaderProgram debrisSimProgram;
    ffglex::ShaderProgram debrisAtlasProgram;
    ffglex::ShaderProgram debrisEmptyTilesProgram;
    ffglex::ShaderProgram debrisBinProgram;
    ffglex::ShaderProgram debrisCompositePrograms[2][kDebrisShapes];  // binned, full loop
    ffglex::RenderTarget debrisState[2][kDebrisStages];
    ffglex::RenderTarget debrisAtlas[2];
    ffglex::RenderTarget debrisBins;
    int debrisCur = 0;
    int storedWidth = 0;
    int storedHeight = 0;
    float debrisTime = 0.0f;
    uint32_t debrisFrame = 0;
    bool debrisCompileFailed = false;
    bool compositeFailed[2][kDebrisShapes] = {};
    DebrisFrame lastFrame;
    const DebrisMaterial* lastMaterial = nullptr;
};

}  // namespace fx
