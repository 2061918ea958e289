// Shared by the debris GL tests: the pieces' state read from and written into the state textures, synthetic
// subjects, and a host with debris set up.
#pragma once

#include <array>
#include <vector>

#include "framework/FXBase.h"
#include "tests/gl/DebrisReference.h"
#include "tests/gl/SceneAnalysisSupport.h"

namespace fxtest {

// One piece as its four state texels hold it (stage 0 to 3).
using PieceTexels = DebrisStages;

// The Material option's value for a table row ("None" and "Auto" come first).
inline float MaterialEntry(int row) {
    return static_cast<float>(row + 2);
}
constexpr int kFragmentRow = 0, kSolidRow = 1, kWaterRow = 3, kGasFireRow = 5, kLightRow = 6, kSparksRow = 7,
              kSandDustRow = 8, kDigitalRow = 9;

// Sets the material row and the amount of debris.
void SetDebris(TestHost& host, int row, float amount);

inline float PieceLife(const PieceTexels& p) {
    return p[1][0];
}
inline bool PieceAlive(const PieceTexels& p) {
    return p[1][0] > 0.0f;
}
inline bool PieceNewborn(const PieceTexels& p) {
    return p[2][2] > 0.5f;
}

// All 96 pieces of a state set (0 or 1), or of the current set.
std::vector<PieceTexels> ReadPieces(const FXBase& effect, int set);
std::vector<PieceTexels> CurrentPieces(const FXBase& effect);
// Overwrites a state set with the given pieces (the rest of the 96 dead).
void WritePieces(const FXBase& effect, int set, const std::vector<PieceTexels>& pieces);

// Fills piece i's 32 x 32 tile of an atlas (0 or 1) with one premultiplied colour.
void FillAtlasTile(const FXBase& effect, int atlas, int piece, Rgba colour);

// A soft-edged opaque disc on transparency, straight colour (r, g, b), in pixels of a w x h picture.
struct DiscSubject {
    double centreX, centreY, radius;
    Rgba colour = {0.9f, 0.5f, 0.2f, 1.0f};
    double edge = 3.0;
};
Picture DiscPictureOf(int width, int height, const DiscSubject& disc);

// Frames of the disc moving `pixelsPerFrame` to the right (moved before each frame).
::testing::AssertionResult MoveDisc(SteppedHost& stepped, DiscSubject& disc, int frames,
                                    double pixelsPerFrame);

// Samples a picture bilinearly at (u, v) in 0..1, as a texture with linear filtering and clamp to edge.
Rgba SampleBilinear(const Picture& picture, float u, float v);

}  // namespace fxtest
