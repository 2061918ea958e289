// The binned debris composite against the full loop: two hosts fed the same frames, one drawing with the
// bins and one walking all 96 pieces at every pixel, give the same output.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/FXBase.h"
#include "framework/debris/DebrisMaterials.h"
#include "glhelpers/ScopedBindings.h"
#include "tests/gl/DebrisCompositeHost.h"
#include "tests/support/TestNames.h"

namespace {

using fxtest::CompositeHost;
using fxtest::CompositeSize;
using fxtest::DiscSubject;
using fxtest::LivePiece;
using fxtest::Picture;
using fxtest::PieceTexels;

const char* const kMaterialNames[fx::kDebrisMaterialCount] = {"Fragment",  "Solid",    "Leaf Paper", "Water",
                                                              "Viscous",   "Gas Fire", "Light",      "Sparks",
                                                              "Sand Dust", "Digital"};

// The largest difference the binned output may show against the full loop: one 8-bit step.
constexpr float kOneStep = 1.0f / 255.0f + 1e-6f;

// Max and summed absolute difference over every channel of every pixel.
struct Tally {
    float max = 0.0f;
    double sum = 0.0;
    long count = 0;
    void Add(const Picture& a, const Picture& b) {
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int k = 0; k < 4; ++k) {
                    const float d = std::fabs(a.At(x, y)[k] - b.At(x, y)[k]);
                    max = std::max(max, d);
                    sum += d;
                    ++count;
                }
    }
    double Mean() const { return count > 0 ? sum / static_cast<double>(count) : 0.0; }
};

int LivePieces(const FXBase& effect) {
    const auto pieces = fxtest::CurrentPieces(effect);
    return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), fxtest::PieceAlive));
}

class DebrisBinningTest : public fxtest::SceneAnalysisTest {};

// A figure that stands, then runs, jumps and turns about the frame, shedding pieces all the way.
Picture FigureAt(int frame, int width, int height) {
    const double t = std::max(frame - 4, 0) / 44.0;
    DiscSubject disc{width * (0.25 + 0.5 * t), height * (0.45 + 0.25 * std::sin(9.0 * t)),
                     height * (0.22 + 0.06 * std::cos(5.0 * t))};
    return fxtest::DiscPictureOf(width, height, disc);
}

// Every material, one case each (they run in parallel), at a size of whole tiles, one that cuts tiles at the
// top and right, and the latter at render scale 50 %.
class BinnedMaterial : public fxtest::SceneAnalysisTest, public ::testing::WithParamInterface<int> {};

TEST_P(BinnedMaterial, MatchesTheFullLoopOverAMovingFigure) {
    const int row = GetParam();
    const CompositeSize sizes[] = {{192, 128, 1.0f}, {203, 117, 1.0f}, {203, 117, 3.0f}};
    for (const CompositeSize& size : sizes) {
        SCOPED_TRACE(std::string(kMaterialNames[row]) + ", " + fxtest::Describe(size));
        CompositeHost compared(size, row, 1.0f);
        Tally tally;
        Tally again;
        int mostAlive = 0;
        for (int frame = 0; frame < 48; ++frame) {
            const uint32_t debrisFrames = compared.host.Effect().Debris().Frame();
            ASSERT_TRUE(compared.Frame(FigureAt(frame, size.width, size.height)));
            const Picture binned = compared.Again(false);
            // Frames before the debris stage first runs have no composite to repeat.
            if (compared.host.Effect().Debris().Frame() != debrisFrames)
                again.Add(binned, compared.host.ReadOutput());
            tally.Add(binned, compared.Again(true));
            mostAlive = std::max(mostAlive, LivePieces(compared.host.Effect()));
        }
        std::printf("%-10s %-22s max %.6f mean %.8f (most pieces alive %d)\n", kMaterialNames[row],
                    fxtest::Describe(size).c_str(), tally.max, tally.Mean(), mostAlive);
        EXPECT_GT(mostAlive, 0) << "the figure shed pieces";
        EXPECT_GT(again.count, 0);
        EXPECT_EQ(again.max, 0.0f) << "drawn again, the composite is the frame's output";
        EXPECT_LE(tally.max, kOneStep);
    }
}

struct Scene {
    const char* what;
    std::vector<std::pair<int, fxtest::DebrisPiece>> pieces;
};

std::vector<Scene> EdgeScenes(int width, int height) {
    std::vector<Scene> scenes;
    // Centres on tile borders and on the frame's edges and corners.
    const float tile = static_cast<float>(fx::kDebrisBinTile);
    const float borderU = tile / static_cast<float>(width);
    const float borderV = 2.0f * tile / static_cast<float>(height);
    scenes.push_back({"on tile borders and frame edges",
                      {{3, LivePiece(borderU, borderV, 0.0f, 0.0f, 0.03f, 0.0f)},
                       {17, LivePiece(0.0f, 0.5f, 0.0f, 0.0f, 0.05f, 0.0f)},
                       {40, LivePiece(1.0f, 1.0f, 0.0f, 0.0f, 0.04f, -0.3f)},
                       {64, LivePiece(0.5f, 0.0f, 0.0f, 0.0f, 0.02f, 0.2f)},
                       {95, LivePiece(1.01f, 0.3f, 0.0f, 0.0f, 0.03f, 0.0f)}}});
    scenes.push_back({"fast pieces (long stretch and blur)",
                      {{5, LivePiece(0.4f, 0.6f, 3.0f, -2.0f, 0.008f, 0.0f)},
                       {6, LivePiece(0.7f, 0.3f, -4.0f, 1.5f, 0.006f, -0.2f)},
                       {70, LivePiece(0.2f, 0.8f, 0.5f, 5.0f, 0.01f, 0.3f)}}});
    scenes.push_back({"near the floor and 0.2 above it",
                      {{10, LivePiece(0.45f, 0.05f, 0.0f, 0.0f, 0.02f, 0.0f)},
                       {11, LivePiece(0.6f, 0.23f, 0.0f, 0.0f, 0.02f, 0.0f)},
                       {12, LivePiece(0.02f, 0.035f, 0.0f, 0.0f, 0.03f, 0.1f)}}});
    scenes.push_back({"flying at the camera", {{50, LivePiece(0.55f, 0.45f, 0.2f, 0.1f, 0.04f, -1.1f)}}});
    Scene all{"all 96 alive", {}};
    for (int i = 0; i < fx::kDebrisPieces; ++i) {
        const float a = static_cast<float>(i) * 0.6180339f;
        all.pieces.push_back(
            {i, LivePiece(std::fmod(a, 1.0f), 0.05f + 0.9f * std::fmod(a * 7.1f, 1.0f), std::sin(a * 11.0f),
                          std::cos(a * 5.0f), 0.005f + 0.03f * std::fmod(a * 3.3f, 1.0f),
                          -0.8f + 1.6f * std::fmod(a * 2.9f, 1.0f))});
    }
    scenes.push_back(all);
    return scenes;
}

// Pieces put in by hand, where the bins are easiest to get wrong.
TEST_P(BinnedMaterial, MatchesTheFullLoopOverInjectedPieces) {
    const int row = GetParam();
    const CompositeSize sizes[] = {{203, 117, 1.0f}, {160, 96, 3.0f}, {150, 90, 1.0f, 7, 5}};
    for (const CompositeSize& size : sizes) {
        const Picture sized = fxtest::DiscPictureOf(size.width, size.height,
                                                    DiscSubject{size.width * 0.5, size.height * 0.5, 30.0});
        // One instance for every scene of a size: each scene puts all 96 pieces in (the others dead).
        CompositeHost compared(size, row, 0.0011f);  // nothing is born
        for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(sized));
        for (const Scene& scene : EdgeScenes(size.width, size.height)) {
            SCOPED_TRACE(std::string(kMaterialNames[row]) + ", " + fxtest::Describe(size) + ", " +
                         scene.what);
            std::vector<PieceTexels> texels(fx::kDebrisPieces);
            for (const auto& piece : scene.pieces) texels[piece.first] = fxtest::ToStages(piece.second);
            compared.Put(texels);
            Tally tally;
            for (int frame = 0; frame < 2; ++frame) {
                ASSERT_TRUE(compared.Frame(sized));
                tally.Add(compared.Again(false), compared.Again(true));
            }
            EXPECT_GT(LivePieces(compared.host.Effect()), 0);
            EXPECT_LE(tally.max, kOneStep) << "mean " << tally.Mean();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Debris, BinnedMaterial, ::testing::Range(0, fx::kDebrisMaterialCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return fxtest::CaseName(kMaterialNames[info.param]);
                         });

// A corrupt piece (NaN, infinity, out of range) is skipped by both; the rest of the frame is unchanged.
TEST_F(DebrisBinningTest, CorruptPiecesAreSkippedAsByTheFullLoop) {
    const CompositeSize size{203, 117, 1.0f};
    const Picture input = fxtest::DiscPictureOf(size.width, size.height, DiscSubject{100.0, 58.0, 30.0});
    CompositeHost compared(size, fxtest::kSandDustRow, 0.0011f);
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(input));
    std::vector<PieceTexels> texels(fx::kDebrisPieces);
    texels[20] = fxtest::ToStages(LivePiece(0.5f, 0.5f, 0.0f, 0.0f, 0.05f, 0.0f));
    texels[21] = fxtest::ToStages(LivePiece(0.4f, 0.05f, 0.0f, 0.0f, 0.03f, 0.0f));
    texels[30] = texels[20];
    texels[30][0][0] = std::nanf("");
    texels[31] = texels[21];
    texels[31][3][0] = 1e20f;
    texels[32] = texels[20];
    texels[32][2][0] = std::numeric_limits<float>::infinity();
    compared.Put(texels);
    ASSERT_TRUE(compared.Frame(input));
    Tally tally;
    tally.Add(compared.Again(false), compared.Again(true));
    EXPECT_LE(tally.max, kOneStep) << "mean " << tally.Mean();
}

// The bins' three words per tile, row by row from the bottom.
std::vector<std::array<uint32_t, 4>> ReadBins(const FXBase& effect) {
    const ffglex::RenderTarget& bins = effect.Debris().Bins();
    std::vector<std::array<uint32_t, 4>> words(static_cast<size_t>(bins.GetWidth() * bins.GetHeight()));
    const ffglex::Scoped2DTextureBinding binding(bins.GetTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, words.data());
    return words;
}

// A piece is named only in the tiles about it, and no tile names a piece when none is alive: what keeps the
// composite's cost to the pieces.
TEST_F(DebrisBinningTest, BinsHoldAPieceOnlyInTheTilesItReaches) {
    const int tile = fx::kDebrisBinTile;
    const CompositeSize size{10 * tile, 6 * tile, 1.0f};
    const Picture input = fxtest::DiscPictureOf(size.width, size.height, DiscSubject{60.0, 60.0, 30.0});
    CompositeHost compared(size, fxtest::kSandDustRow, 0.0011f);  // nothing is born
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(input));

    std::vector<PieceTexels> texels(fx::kDebrisPieces);
    compared.Put(texels);
    compared.Draw(false);
    std::vector<std::array<uint32_t, 4>> bins = ReadBins(compared.host.Effect());
    ASSERT_EQ(bins.size(), 60u);
    for (const auto& words : bins) EXPECT_EQ(words[0] | words[1] | words[2], 0u) << "no piece is alive";

    // Piece 37 (word 1, bit 5), still and small, in the middle of tile (5, 3); piece 90 (word 2, bit 26)
    // on the corner of tiles (1, 1) to (2, 2), its reach over all four.
    texels[37] = fxtest::ToStages(LivePiece(5.5f / 10.0f, 3.5f / 6.0f, 0.0f, 0.0f, 0.01f, 0.0f));
    texels[90] = fxtest::ToStages(LivePiece(2.0f / 10.0f, 2.0f / 6.0f, 0.0f, 0.0f, 0.01f, 0.0f));
    compared.Put(texels);
    compared.Draw(false);
    bins = ReadBins(compared.host.Effect());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE("tile " + std::to_string(x) + ", " + std::to_string(y));
            const auto& words = bins[static_cast<size_t>(y * 10 + x)];
            const bool corner = (x == 1 || x == 2) && (y == 1 || y == 2);
            EXPECT_EQ(words[0], 0u);
            EXPECT_EQ(words[1], x == 5 && y == 3 ? 1u << 5 : 0u);
            EXPECT_EQ(words[2], corner ? 1u << 26 : 0u);
        }
}

}  // namespace
