// The debris atlas and composite, and the debris route of the frame, on small synthetic subjects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "framework/FXBase.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisMaterials.h"
#include "tests/gl/DebrisReference.h"
#include "tests/gl/DebrisTestSupport.h"
#include "tests/gl/GlTestContext.h"

namespace {

using fxtest::DiscSubject;
using fxtest::Picture;
using fxtest::PieceTexels;
using fxtest::Rgba;
using fxtest::SteppedHost;

constexpr int kW = 192;
constexpr int kH = 108;
// The slot used for pieces put in by hand. Its atlas tile is column 5 (41 % 12), row 3 (41 / 12).
constexpr int kIndex = 41;

constexpr int kSolid = fxtest::kSolidRow, kSandDust = fxtest::kSandDustRow, kDigital = fxtest::kDigitalRow;

class DebrisRenderingTest : public fxtest::SceneAnalysisTest {};

// A live piece, still, flat, with gravity off so it stays where it is put.
fxtest::DebrisPiece StillPiece(float x, float y, float size, float z) {
    fxtest::DebrisPiece p;
    p.pos[0] = x;
    p.pos[1] = y;
    p.life = 0.9f;
    p.size = size;
    p.sd = 5.0f;
    p.lifeS = 1.0f;
    p.z = z;
    return p;
}

// A host with debris on but nothing born (a tiny amount), its state made, then the given pieces put in.
struct ComposedHost {
    // Call order matters: Settle first so that the state textures exist, then Put, then Settle
    // again so that a frame is drawn with the new pieces.
    ComposedHost(int row, const Picture& input) : stepped(kW, kH, 60.0), input(input) {
        fxtest::SetDebris(stepped.host, row, 0.0011f);
    }
    ::testing::AssertionResult Settle(int frames) {
        // Stops at the first frame that fails and hands its message to the caller.
        for (int frame = 0; frame < frames; ++frame) {
            auto result = stepped.Frame(input);
            if (!result) return result;
        }
        return ::testing::AssertionSuccess();
    }
    // Replaces the whole state: slots that are not listed are written as zeros, which is a dead
    // piece.
    void Put(const std::vector<std::pair<int, fxtest::DebrisPiece>>& pieces) {
        std::vector<PieceTexels> texels(fx::kDebrisPieces);
        for (const auto& piece : pieces) texels[piece.first] = fxtest::ToStages(piece.second);
        fxtest::WritePieces(Effect(), Effect().Debris().Current(), texels);
    }
    const FXBase& Effect() { return stepped.host.Effect(); }
    // The picture the composite took as its input. Instances of one size can share this target, so
    // read it before another instance draws a frame.
    Picture EffectImage() { return fxtest::ReadTexture(Effect().DebrisFxTarget()->target.GetTextureId()); }

    SteppedHost stepped;
    Picture input;
};

// Alpha has to be clamped first, as it is the upper limit for the colours and std::clamp needs a
// limit that is not below 0. For example (1.2, 0.3, -0.1, 0.5) becomes (0.5, 0.3, 0, 0.5).
Rgba ClampedPremultiplied(Rgba c) {
    c[3] = std::clamp(c[3], 0.0f, 1.0f);
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k], 0.0f, c[3]);
    return c;
}

// The largest difference of the four channels, so one wrong channel is not averaged away by three
// right ones.
float Difference(const Rgba& a, const Rgba& b) {
    float d = 0.0f;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
    return d;
}

TEST_F(DebrisRenderingTest, WithNoLivePieceTheOutputIsTheEffectImage) {
    ComposedHost composed(kSolid, fxtest::DiscPictureOf(kW, kH, DiscSubject{96.0, 54.0, 34.0}));
    ASSERT_TRUE(composed.Settle(8));  // a still subject sheds nothing
    const auto pieces = fxtest::CurrentPieces(composed.Effect());
    // The comparison below means something only if the composite had no piece to draw, so this is
    // checked instead of assumed.
    ASSERT_TRUE(std::none_of(pieces.begin(), pieces.end(), fxtest::PieceAlive));
    const Picture image = composed.EffectImage();
    const Picture out = composed.stepped.host.ReadOutput();
    ASSERT_EQ(image.width, out.width);
    float worst = 0.0f;
    // The effect image is clamped before it is compared because the output is valid premultiplied
    // while the image itself may stray outside that range.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            worst = std::max(worst, Difference(out.At(x, y), ClampedPremultiplied(image.At(x, y))));
    EXPECT_LE(worst, 1e-5f) << "no shadow, no glow, nothing but the effect";
    // Two empty pictures would also match, so the subject must be there.
    EXPECT_GT(fxtest::MaxAbs(out, 3, 1), 0.5f) << "the effect drew the subject";
}

// A piece nearer than the body is drawn over it even where the effect is opaque; any other shows only
// through the effect's transparent parts.
TEST_F(DebrisRenderingTest, OnlyAPieceInFrontCoversTheOpaqueEffect) {
    const Picture input = fxtest::DiscPictureOf(kW, kH, DiscSubject{96.0, 54.0, 40.0});
    struct Depth {
        float z;
        bool front;
    };
    // The last case is slightly nearer than the body's depth of 0 yet must still count as behind:
    // the change to the front lies somewhere between -0.5 and -0.04.
    for (const Depth depth : {Depth{-0.5f, true}, Depth{0.5f, false}, Depth{-0.04f, false}}) {
        SCOPED_TRACE(depth.z);
        // A new instance for each depth, so no piece or atlas content carries over from the case
        // before.
        ComposedHost composed(kSandDust, input);
        ASSERT_TRUE(composed.Settle(4));
        composed.Put({{kIndex, StillPiece(0.5f, 0.5f, 0.08f, depth.z)}});
        ASSERT_TRUE(composed.Settle(1));
        const Picture image = composed.EffectImage();
        const Picture out = composed.stepped.host.ReadOutput();
        int coveredOpaque = 0, seenInGaps = 0, opaque = 0;
        // A window of 16 x 16 pixels about the centre. The piece's half-width is 0.08 * 108 = 8.64
        // pixels, a little more than the 8 pixels the window reaches each way.
        for (int y = kH / 2 - 8; y < kH / 2 + 8; ++y)
            for (int x = kW / 2 - 8; x < kW / 2 + 8; ++x) {
                const Rgba f = image.At(x, y), o = out.At(x, y);
                // Opaque dots and the gaps between them are counted apart. Alphas from 0.5 to
                // 0.999 belong to neither count, which leaves out the soft edges of the dots.
                if (f[3] > 0.999f) {
                    ++opaque;
                    if (Difference(o, f) > 0.02f) ++coveredOpaque;
                } else if (f[3] < 0.5f && o[3] > f[3] + 0.1f) {
                    ++seenInGaps;
                }
            }
        // Without enough opaque pixels, the check that none is covered would pass with nothing
        // tested.
        ASSERT_GT(opaque, 10) << "the dots of the effect are opaque under the piece";
        if (depth.front) {
            EXPECT_GT(coveredOpaque, opaque / 2);
        } else {
            EXPECT_EQ(coveredOpaque, 0);
            EXPECT_GT(seenInGaps, 0) << "the piece behind shows between the dots";
        }
    }
}

TEST_F(DebrisRenderingTest, AFloorShadowLiesOnlyUnderALiveLowPiece) {
    struct Case {
        const char* what;
        float y;
        float life;
        bool shadow;
    };
    // Each of the other two cases changes one thing from the first, the height or the life, so a
    // missing shadow can be put down to that change.
    for (const Case c : {Case{"near the floor", 0.07f, 0.9f, true},
                         Case{"0.2 above the floor", 0.24f, 0.9f, false}, Case{"dead", 0.07f, 0.0f, false}}) {
        SCOPED_TRACE(c.what);
        // The input is empty, so alpha in the output can come only from the piece and its shadow.
        ComposedHost composed(kSandDust, Picture(kW, kH));
        ASSERT_TRUE(composed.Settle(2));
        fxtest::DebrisPiece piece = StillPiece(0.5f, c.y, 0.03f, 0.0f);
        piece.life = c.life;
        composed.Put({{kIndex, piece}});
        ASSERT_TRUE(composed.Settle(1));
        const Picture out = composed.stepped.host.ReadOutput();
        // Row 3, from 0.03 * 108 = 3.24. The low piece is centred at 7.56 pixels with a half-width
        // of 3.24, so its lower edge is at 4.32 and this row sees the shadow without the piece.
        const int row = static_cast<int>(0.03f * kH);  // the floor line, below the piece
        const Rgba under = out.At(kW / 2, row);
        if (c.shadow) {
            EXPECT_GT(under[3], 0.1f) << "a soft dark shadow";
            EXPECT_LT(under[0], 0.02f);
            // 40 pixels to the side, far beyond the piece's half-width, less than a tenth of the
            // shadow may remain.
            EXPECT_LT(out.At(kW / 2 + 40, row)[3], under[3] * 0.1f) << "only under the piece";
        } else {
            EXPECT_EQ(under[3], 0.0f);
        }
        // Row 21, which is also just below the higher piece: that one is centred at 25.92 pixels
        // and its lower edge is at 22.68.
        EXPECT_EQ(out.At(kW / 2, static_cast<int>(0.2f * kH))[3], 0.0f) << "no shadow above the bottom rows";
    }
}

// A Digital piece blinks out in whole 1/15 s steps, as its own hash of the step says.
TEST_F(DebrisRenderingTest, ADigitalPieceBlinksInFifteenthsOfASecond) {
    ComposedHost composed(kDigital, Picture(kW, kH));
    ASSERT_TRUE(composed.Settle(2));
    fxtest::DebrisPiece piece = StillPiece(0.5f, 0.5f, 0.05f, 0.0f);
    // Full life and a longer span than the material's own, so that ageing is not what makes the
    // piece vanish during the 40 frames (about 0.67 s).
    piece.life = 1.0f;
    piece.lifeS = 1.4f;
    composed.Put({{kIndex, piece}});
    // A piece put in by hand broke nothing off, so its tile has to be painted. Both atlases get
    // the colour because frames alternate between them.
    for (int atlas = 0; atlas < 2; ++atlas)
        fxtest::FillAtlasTile(composed.Effect(), atlas, kIndex, {0.8f, 0.1f, 0.1f, 1.0f});
    int shown = 0, hidden = 0;
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(composed.Settle(1));
        // Read after the frame, so it is the time that frame was drawn with. At 60 frames a second
        // one blink step lasts four frames, and the loop covers about ten steps.
        const float ptime = composed.Effect().Debris().Time();
        // The hash is spread over 0 to 1, so roughly 18 % of the steps hide the piece. Within a
        // step the floor gives the same number, hence the same answer: times 0.47 and 0.52 both
        // fall in step 7.
        const bool expectHidden = fxtest::H21(static_cast<float>(kIndex), std::floor(15.0f * ptime)) < 0.18f;
        const bool visible = composed.stepped.host.ReadOutput().At(kW / 2, kH / 2)[3] > 0.3f;
        EXPECT_EQ(visible, !expectHidden) << "frame " << frame << ", time " << ptime;
        (visible ? shown : hidden) += 1;
    }
    // Were every step a hidden one, the loop would pass without the piece ever being seen.
    EXPECT_GT(shown, 0);
}

// Each newborn piece's tile holds the square of the effect image around its birth place; every other tile
// is carried over unchanged.
TEST_F(DebrisRenderingTest, TheAtlasKeepsWhatEachPieceBrokeOff) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 1.0f);
    DiscSubject disc{30.0, 54.0, 28.0};
    int checked = 0;
    for (int frame = 0; frame < 30; ++frame) {
        // The disc stands for eight frames and then moves 3 pixels a frame; the movement is what
        // sheds pieces.
        disc.centreX += frame < 8 ? 0.0 : 3.0;
        const FXBase& effect = stepped.host.Effect();
        Picture before;
        // Has to be read before the frame runs, since the frame writes new tiles and changes which
        // atlas is current. Ahead of frame 0 there is no atlas to read.
        if (frame > 0)
            before = fxtest::ReadTexture(effect.Debris().Atlas(effect.Debris().Current()).GetTextureId());
        ASSERT_TRUE(stepped.Frame(fxtest::DiscPictureOf(kW, kH, disc)));
        if (frame == 0) continue;
        const Picture atlas =
            fxtest::ReadTexture(effect.Debris().Atlas(effect.Debris().Current()).GetTextureId());
        const Picture image = fxtest::ReadTexture(effect.DebrisFxTarget()->target.GetTextureId());
        const auto pieces = fxtest::CurrentPieces(effect);
        const float aspect = effect.Debris().Aspect();
        for (int i = 0; i < fx::kDebrisPieces; ++i) {
            // Twelve tiles to a row, each 32 texels square, so 96 pieces fill 384 x 256. Piece 41
            // starts at (160, 96).
            const int tileX = (i % 12) * 32, tileY = (i / 12) * 32;
            float worst = 0.0f;
            for (int ty = 0; ty < 32; ++ty)
                for (int tx = 0; tx < 32; ++tx) {
                    const Rgba got = atlas.At(tileX + tx, tileY + ty);
                    // The expectation starts as the old texel and is replaced only for a newborn
                    // piece, so one loop covers both rules.
                    Rgba expected = before.At(tileX + tx, tileY + ty);
                    if (fxtest::PieceNewborn(pieces[i])) {
                        // Texel centres mapped to -1 to 1 across the tile: tx = 0 gives -0.96875
                        // and tx = 31 gives 0.96875.
                        const float lx = (tx + 0.5f) / 32.0f * 2.0f - 1.0f,
                                    ly = (ty + 0.5f) / 32.0f * 2.0f - 1.0f;
                        const float size = pieces[i][2][0];
                        // Size is a half-width in frame heights, so only the x offset is divided
                        // by the aspect. The place in pieces[i][0] is still the birth place, as
                        // the piece was born in this very frame.
                        expected = fxtest::SampleBilinear(image, pieces[i][0][0] + lx * size / aspect,
                                                          pieces[i][0][1] + ly * size);
                    }
                    worst = std::max(worst, Difference(got, expected));
                }
            if (fxtest::PieceNewborn(pieces[i])) {
                ++checked;
                // Three 8-bit steps of tolerance, because the expected value is filtered on the
                // CPU and the tile by the GPU. Tiles carried over are copies and must match
                // exactly.
                EXPECT_LE(worst, 3.0f / 255.0f) << "piece " << i << " born at frame " << frame;
            } else {
                EXPECT_EQ(worst, 0.0f) << "piece " << i << "'s tile changed at frame " << frame;
            }
        }
    }
    // If no piece had been born, the newborn rule would never have been tested.
    EXPECT_GT(checked, 0);
}

class EveryMaterial : public DebrisRenderingTest, public ::testing::WithParamInterface<int> {};

// For every material, the output stays valid premultiplied, for a moving subject and for input values far
// outside 0..1.
TEST_P(EveryMaterial, OutputIsValidPremultiplied) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, GetParam(), 1.0f);
    DiscSubject disc{30.0, 54.0, 28.0};
    int alive = 0;
    for (int frame = 0; frame < 36; ++frame) {
        disc.centreX += frame < 6 ? 0.0 : 3.5;
        Picture input = fxtest::DiscPictureOf(kW, kH, disc);
        // Frames 4, 9, 14 and so on get values stretched from 0..1 to -2..5. The normal frames
        // between them also show whether bad values linger in the debris state or the atlas.
        if (frame % 5 == 4) {
            // Not premultiplied, out of range: what a careless upstream may send.
            for (float& v : input.pixels) v = v * 7.0f - 2.0f;
        }
        ASSERT_TRUE(stepped.Frame(input));
        EXPECT_TRUE(fxtest::IsValidPremultiplied(stepped.host.ReadOutput())) << "frame " << frame;
        const auto pieces = fxtest::CurrentPieces(stepped.host.Effect());
        // The highest count over the run, as the pieces may have died again by the last frame.
        alive = std::max(alive,
                         static_cast<int>(std::count_if(pieces.begin(), pieces.end(), fxtest::PieceAlive)));
    }
    EXPECT_GT(alive, 0) << "pieces flew";
}

INSTANTIATE_TEST_SUITE_P(Debris, EveryMaterial, ::testing::Range(0, fx::kDebrisMaterialCount));

// ------------------------------------------------------------------------------------------------ route

TEST_F(DebrisRenderingTest, AtAReducedRenderScaleTheCompositeFillsTheHostViewport) {
    // The host is 384 x 216, so at 50 % the effect renders at 192 x 108.
    SteppedHost stepped(kW * 2, kH * 2, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 0.6f);
    stepped.host.SetParameter("Render_Scale", 3.0f);  // 50%
    DiscSubject disc{176.0, 108.0, 60.0};
    for (int frame = 0; frame < 6; ++frame) {
        disc.centreX += 4.0;
        ASSERT_TRUE(stepped.Frame(fxtest::DiscPictureOf(kW * 2, kH * 2, disc)));
    }
    const FXBase& effect = stepped.host.Effect();
    ASSERT_NE(effect.DebrisFxTarget(), nullptr);
    EXPECT_EQ(effect.DebrisFxTarget()->width, kW);
    EXPECT_EQ(effect.DebrisFxTarget()->height, kH);
    EXPECT_EQ(effect.ScaledTarget(), nullptr) << "no scaled copy: the composite does it";
    const Picture out = stepped.host.ReadOutput();
    ASSERT_EQ(out.width, kW * 2);
    // The disc reaches past the render size's width: the composite enlarged the picture to the viewport.
    float beyond = 0.0f;
    // Columns 212 to 251. After six steps the disc is centred at 200 with a radius of 60 and
    // reaches column 260, so the subject covers these columns, and they lie past the render width
    // of 192.
    for (int y = 0; y < out.height; ++y)
        for (int x = kW + 20; x < kW + 60; ++x) beyond = std::max(beyond, out.At(x, y)[3]);
    EXPECT_GT(beyond, 0.5f) << "the subject is drawn beyond the render size";
    float outside = 0.0f;
    // Columns 344 to 383, well clear of the disc's edge at 260; an edge smeared across the
    // viewport would show up here.
    for (int y = 0; y < out.height; ++y)
        for (int x = out.width - 40; x < out.width; ++x) outside = std::max(outside, out.At(x, y)[3]);
    EXPECT_EQ(outside, 0.0f) << "and not where there is no subject";
}

TEST_F(DebrisRenderingTest, TwoInstancesShareTheEffectImageTarget) {
    const Picture input = fxtest::DiscPictureOf(kW, kH, DiscSubject{96.0, 54.0, 30.0});
    SteppedHost first(kW, kH, 60.0), second(kW, kH, 60.0);
    for (SteppedHost* stepped : {&first, &second}) {
        fxtest::SetDebris(stepped->host, kSolid, 0.5f);
        ASSERT_TRUE(stepped->Frame(input));
    }
    ASSERT_NE(first.host.Effect().DebrisFxTarget(), nullptr);
    // Compares the pointers, so it is one and the same target and not two of equal size. Both
    // instances are still alive at this point.
    EXPECT_EQ(first.host.Effect().DebrisFxTarget(), second.host.Effect().DebrisFxTarget());
}

TEST_F(DebrisRenderingTest, DeinstantiationLeavesNoDebrisGlObjects) {
    const fxtest::GlObjects before = fxtest::LiveGlObjects();
    const size_t sharedBefore = fx::SharedTargetCount();
    {
        // The inner scope destroys the host before the counts are compared, so its own GL objects
        // are gone as well.
        SteppedHost stepped(kW, kH, 60.0);
        fxtest::SetDebris(stepped.host, kSolid, 1.0f);
        DiscSubject disc{30.0, 54.0, 28.0};
        ASSERT_TRUE(fxtest::MoveDisc(stepped, disc, 12, 3.0));
        // Shows that debris objects were really made; otherwise there would be nothing to leave
        // behind.
        ASSERT_TRUE(stepped.host.Effect().Debris().State(0, 0).IsReady());
        ASSERT_EQ(stepped.host.Deinstantiate(), ffgl::kSuccess);
    }
    EXPECT_TRUE(fxtest::LiveGlObjects() == before);
    EXPECT_EQ(fx::SharedTargetCount(), sharedBefore);
}

// A new output size keeps every piece where it is (positions are in frame units); only the effect-image
// target follows the size.
TEST_F(DebrisRenderingTest, AResizeKeepsThePieces) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 1.0f);
    DiscSubject disc{30.0, 54.0, 28.0};
    ASSERT_TRUE(fxtest::MoveDisc(stepped, disc, 20, 3.0));
    const FXBase& effect = stepped.host.Effect();
    // A copy of the texels, so it still holds the old state after the resize and the next frame.
    const auto before = fxtest::CurrentPieces(effect);
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), fxtest::PieceAlive));
    const GLuint stateTexture = effect.Debris().State(0, 0).GetTextureId();
    ASSERT_EQ(stepped.host.Resize(kW * 2, kH * 2), ffgl::kSuccess);
    // Exact equality is right here because no frame has run since the first reading: the resize
    // alone may not touch the state.
    EXPECT_EQ(fxtest::CurrentPieces(effect), before);
    EXPECT_EQ(effect.Debris().State(0, 0).GetTextureId(), stateTexture) << "the state was not made again";
    // Centre and radius are doubled along with the frame, so in frame units the subject stays
    // where it was.
    const Picture bigger = fxtest::DiscPictureOf(kW * 2, kH * 2, DiscSubject{disc.centreX * 2, 108.0, 56.0});
    ASSERT_TRUE(stepped.Frame(bigger));
    EXPECT_EQ(effect.DebrisFxTarget()->width, kW * 2);
    EXPECT_EQ(effect.Debris().StoredWidth(), kW * 2);
    EXPECT_EQ(effect.Debris().State(0, 0).GetTextureId(), stateTexture);
    const auto after = fxtest::CurrentPieces(effect);
    int carriedOn = 0;
    // A newborn piece in a slot that was alive before is a replacement for one that died, so it
    // does not count as carried on.
    for (int i = 0; i < fx::kDebrisPieces; ++i)
        if (fxtest::PieceAlive(before[i]) && fxtest::PieceAlive(after[i]) && !fxtest::PieceNewborn(after[i]))
            ++carriedOn;
    EXPECT_GT(carriedOn, 0) << "live pieces fly on at the new size";
}

}  // namespace
