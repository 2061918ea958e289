// The binned debris composite against the full loop: two hosts fed the same frames, one drawing with the
// bins and one walking all 96 pieces at every pixel, give the same output.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/FXBase.h"
#include "framework/debris/DebrisMaterials.h"
#include "glhelpers/GuestState.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "tests/gl/DebrisReference.h"
#include "tests/gl/DebrisTestSupport.h"

namespace {

using fxtest::DiscSubject;
using fxtest::Picture;
using fxtest::PieceTexels;

const char* const kMaterialNames[fx::kDebrisMaterialCount] = {"Fragment",  "Solid",    "Leaf Paper", "Water",
                                                              "Viscous",   "Gas Fire", "Light",      "Sparks",
                                                              "Sand Dust", "Digital"};
constexpr int kSparks = 7;
constexpr int kSandDust = 8;

float MaterialEntry(int row) {
    return static_cast<float>(row + 2);
}

// The largest difference the binned output may show against the full loop: one 8-bit step.
constexpr float kOneStep = 1.0f / 255.0f + 1e-6f;

struct Size {
    int width;
    int height;
    float renderScale;  // the Render_Scale option's value; 1 is 100 %, 3 is 50 %
    int originX = 0;
    int originY = 0;
};

std::string Describe(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) +
           (size.renderScale == 3.0f ? " at 50 %" : "") + (size.originX != 0 ? " at an offset viewport" : "");
}

// One instance; after each frame its composite is drawn again, with the bins and with the full loop, into
// targets laid out as the host's framebuffer.
class ComparedHost {
public:
    ComparedHost(const Size& size, int row, float debris)
        : size(size), host(size.width, size.height, size.originX, size.originY) {
        host.SetParameter("Render_Scale", size.renderScale);
        host.SetParameter("Material", MaterialEntry(row));
        host.SetParameter("Debris", debris);
        quad.Initialise();
        for (ffglex::RenderTarget& target : targets)
            target.Create(size.width + 2 * size.originX, size.height + 2 * size.originY, GL_RGBA32F);
    }
    ~ComparedHost() {
        quad.Release();
        for (ffglex::RenderTarget& target : targets) target.Release();
    }
    ComparedHost(const ComparedHost&) = delete;
    ComparedHost& operator=(const ComparedHost&) = delete;

    ::testing::AssertionResult Frame(const Picture& input) {
        if (!host.Ok()) return ::testing::AssertionFailure() << "no instance";
        host.SetInput(input);
        host.SetTime(time);
        time += 1.0 / 60.0;
        const uint32_t result = host.ProcessFrame();
        if (result != ffgl::kSuccess) return ::testing::AssertionFailure() << "frame failed: " << result;
        return ::testing::AssertionSuccess();
    }

    // The frame's composite drawn again with the bins or the full loop, read over the viewport.
    Picture Again(bool fullLoop) {
        Draw(fullLoop);
        const Picture whole = fxtest::ReadTexture(targets[fullLoop ? 1 : 0].GetTextureId());
        Picture out(size.width, size.height);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) out.Set(x, y, whole.At(x + size.originX, y + size.originY));
        return out;
    }

    void Draw(bool fullLoop) {
        // The state a frame's passes run in, as the plug-in sets it.
        const ffglex::ScopedGuestState guest;
        const ffglex::RenderTarget& target = targets[fullLoop ? 1 : 0];
        GLint framebuffer = 0;
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebufferId());
        glViewport(size.originX, size.originY, size.width, size.height);
        host.Effect().Debris().CompositeAgain(quad, fullLoop);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    // The same pieces into the current state.
    void Put(const std::vector<PieceTexels>& pieces) {
        fxtest::WritePieces(host.Effect(), host.Effect().Debris().Current(), pieces);
    }

    Size size;
    fxtest::TestHost host;

private:
    ffglex::ScreenQuad quad;
    ffglex::RenderTarget targets[2];
    double time = 10.0;
};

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

TEST_F(DebrisBinningTest, EveryMaterialMatchesTheFullLoopOverAMovingFigure) {
    const Size sizes[] = {{192, 112, 1.0f}, {203, 117, 1.0f}, {203, 117, 3.0f}};
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(kMaterialNames[row]) + ", " + Describe(size));
            ComparedHost compared(size, row, 1.0f);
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
                        Describe(size).c_str(), tally.max, tally.Mean(), mostAlive);
            EXPECT_GT(mostAlive, 0) << "the figure shed pieces";
            EXPECT_GT(again.count, 0);
            EXPECT_EQ(again.max, 0.0f) << "drawn again, the composite is the frame's output";
            EXPECT_LE(tally.max, kOneStep);
        }
    }
}

// A live piece of the given place, velocity, size and depth.
fxtest::DebrisPiece Piece(float x, float y, float vx, float vy, float size, float z) {
    fxtest::DebrisPiece p;
    p.pos[0] = x;
    p.pos[1] = y;
    p.vel[0] = vx;
    p.vel[1] = vy;
    p.life = 0.8f;
    p.size = size;
    p.sd = 3.7f;
    p.lifeS = 1.0f;
    p.z = z;
    p.tilt = 0.4f;
    p.ang = 0.3f;
    return p;
}

struct Scene {
    const char* what;
    std::vector<std::pair<int, fxtest::DebrisPiece>> pieces;
};

std::vector<Scene> EdgeScenes(int width, int height) {
    std::vector<Scene> scenes;
    // Centres on tile borders and on the frame's edges and corners.
    const float borderU = 16.0f / static_cast<float>(width);
    const float borderV = 32.0f / static_cast<float>(height);
    scenes.push_back({"on tile borders and frame edges",
                      {{3, Piece(borderU, borderV, 0.0f, 0.0f, 0.03f, 0.0f)},
                       {17, Piece(0.0f, 0.5f, 0.0f, 0.0f, 0.05f, 0.0f)},
                       {40, Piece(1.0f, 1.0f, 0.0f, 0.0f, 0.04f, -0.3f)},
                       {64, Piece(0.5f, 0.0f, 0.0f, 0.0f, 0.02f, 0.2f)},
                       {95, Piece(1.01f, 0.3f, 0.0f, 0.0f, 0.03f, 0.0f)}}});
    scenes.push_back({"fast pieces (long stretch and blur)",
                      {{5, Piece(0.4f, 0.6f, 3.0f, -2.0f, 0.008f, 0.0f)},
                       {6, Piece(0.7f, 0.3f, -4.0f, 1.5f, 0.006f, -0.2f)},
                       {70, Piece(0.2f, 0.8f, 0.5f, 5.0f, 0.01f, 0.3f)}}});
    scenes.push_back({"near the floor and 0.2 above it",
                      {{10, Piece(0.45f, 0.05f, 0.0f, 0.0f, 0.02f, 0.0f)},
                       {11, Piece(0.6f, 0.23f, 0.0f, 0.0f, 0.02f, 0.0f)},
                       {12, Piece(0.02f, 0.035f, 0.0f, 0.0f, 0.03f, 0.1f)}}});
    scenes.push_back({"flying at the camera", {{50, Piece(0.55f, 0.45f, 0.2f, 0.1f, 0.04f, -1.05f)}}});
    Scene all{"all 96 alive", {}};
    for (int i = 0; i < fx::kDebrisPieces; ++i) {
        const float a = static_cast<float>(i) * 0.6180339f;
        all.pieces.push_back(
            {i, Piece(std::fmod(a, 1.0f), 0.05f + 0.9f * std::fmod(a * 7.1f, 1.0f), std::sin(a * 11.0f),
                      std::cos(a * 5.0f), 0.005f + 0.03f * std::fmod(a * 3.3f, 1.0f),
                      -0.8f + 1.6f * std::fmod(a * 2.9f, 1.0f))});
    }
    scenes.push_back(all);
    return scenes;
}

// Pieces put in by hand, where the bins are easiest to get wrong.
TEST_F(DebrisBinningTest, InjectedPiecesMatchTheFullLoop) {
    const Size sizes[] = {{203, 117, 1.0f}, {160, 96, 3.0f}, {150, 90, 1.0f, 7, 5}};
    for (int row = 0; row < fx::kDebrisMaterialCount; ++row) {
        for (const Size& size : sizes) {
            const Picture sized = fxtest::DiscPictureOf(
                size.width, size.height, DiscSubject{size.width * 0.5, size.height * 0.5, 30.0});
            for (const Scene& scene : EdgeScenes(size.width, size.height)) {
                SCOPED_TRACE(std::string(kMaterialNames[row]) + ", " + Describe(size) + ", " + scene.what);
                ComparedHost compared(size, row, 0.0011f);  // nothing is born
                for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(sized));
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
}

// A corrupt piece (NaN, infinity, out of range) is skipped by both; the rest of the frame is unchanged.
TEST_F(DebrisBinningTest, CorruptPiecesAreSkippedAsByTheFullLoop) {
    const Size size{203, 117, 1.0f};
    const Picture input = fxtest::DiscPictureOf(size.width, size.height, DiscSubject{100.0, 58.0, 30.0});
    ComparedHost compared(size, kSandDust, 0.0011f);
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(input));
    std::vector<PieceTexels> texels(fx::kDebrisPieces);
    texels[20] = fxtest::ToStages(Piece(0.5f, 0.5f, 0.0f, 0.0f, 0.05f, 0.0f));
    texels[21] = fxtest::ToStages(Piece(0.4f, 0.05f, 0.0f, 0.0f, 0.03f, 0.0f));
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

// Composite times with the bins (bin pass included) and with the full loop over none, a few and 96 injected
// pieces, small and large, at 1920 x 1080. Printed for comparison; nothing is asserted.
TEST_F(DebrisBinningTest, PrintsCompositeTimesForNinetySixPieces) {
    const Size size{1920, 1080, 1.0f};
    const Picture input = fxtest::DiscPictureOf(size.width, size.height, DiscSubject{960.0, 540.0, 300.0});
    struct Load {
        int pieces;
        float size;
    };
    for (const Load load : {Load{0, 0.0f}, Load{8, 0.01f}, Load{96, 0.006f}, Load{96, 0.06f}}) {
        const float pieceSize = load.size;
        ComparedHost compared(size, kSparks, 0.0011f);
        for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(compared.Frame(input));
        std::vector<PieceTexels> texels(fx::kDebrisPieces);
        for (int i = 0; i < load.pieces; ++i) {
            const float a = static_cast<float>(i) * 0.6180339f;
            fxtest::DebrisPiece p =
                Piece(0.05f + 0.9f * std::fmod(a, 1.0f), 0.1f + 0.8f * std::fmod(a * 7.1f, 1.0f), 0.0f, 0.0f,
                      pieceSize, 0.0f);
            p.life = 1.0f;
            texels[i] = fxtest::ToStages(p);
        }
        // Drawn again over the pieces just put in, without a step.
        compared.Put(texels);
        const auto timed = [&](bool fullLoop) {
            double best = 1e9;
            for (int run = 0; run < 3; ++run) {
                glFinish();
                const auto start = std::chrono::steady_clock::now();
                compared.Draw(fullLoop);
                glFinish();
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - start;
                best = std::min(best, took.count());
            }
            return best;
        };
        const double binnedMs = timed(false);
        const double fullMs = timed(true);
        std::printf(
            "%d pieces alive, size %.3f, 1920x1080: composite %.1f ms binned, %.1f ms full "
            "loop (%.1fx)\n",
            LivePieces(compared.host.Effect()), pieceSize, binnedMs, fullMs, fullMs / binnedMs);
    }
}

}  // namespace
