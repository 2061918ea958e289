// The debris pieces on the GPU, read back from their state textures after frames of small synthetic
// subjects and compared with the rules where a rule has a number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/FXBase.h"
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

using fxtest::MaterialEntry;
constexpr int kFragment = fxtest::kFragmentRow, kSolid = fxtest::kSolidRow, kWater = fxtest::kWaterRow,
              kGasFire = fxtest::kGasFireRow, kLight = fxtest::kLightRow, kSparks = fxtest::kSparksRow;

class DebrisSimulationTest : public fxtest::SceneAnalysisTest {};

int CountAlive(const std::vector<PieceTexels>& pieces) {
    return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), fxtest::PieceAlive));
}

// Covers 21 frames of an empty picture: one checked in detail, then 20 more in which pieces would
// show up if an empty picture could shed.
TEST_F(DebrisSimulationTest, FreshStateIsAllDeadAndNothingIsShedWithoutASubject) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 1.0f);
    const Picture empty(kW, kH);
    ASSERT_TRUE(stepped.Frame(empty));
    const FXBase& effect = stepped.host.Effect();
    ASSERT_NE(effect.DebrisFxTarget(), nullptr) << "the debris route ran";
    EXPECT_EQ(effect.Debris().Frame(), 1u);
    EXPECT_EQ(effect.Debris().Current(), 1) << "one flip per frame";
    EXPECT_FLOAT_EQ(effect.Debris().Time(), 1.0f / 60.0f);
    // Both state sets are read, not just the current one, because the next frame flips to the
    // other set and leftovers there would come back as pieces.
    for (int set = 0; set < 2; ++set) {
        for (const PieceTexels& piece : fxtest::ReadPieces(effect, set)) {
            EXPECT_EQ(fxtest::PieceLife(piece), 0.0f);
            EXPECT_EQ(piece[2][2], 0.0f) << "nobody was born";
        }
    }
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(stepped.Frame(empty));
    EXPECT_EQ(CountAlive(fxtest::CurrentPieces(effect)), 0) << "an empty picture has no edge to break off";
    EXPECT_EQ(effect.Debris().Frame(), 21u);
}

// Sheds pieces over 30 moving frames, then switches debris off in two ways and requires clock,
// frame count, current set and every texel to stay as they were. The disc goes from x 40 to 130,
// and each off pass brings it back by 15 pixels.
TEST_F(DebrisSimulationTest, DebrisOffLeavesTheStateAndClockAlone) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 1.0f);
    DiscSubject disc{40.0, 54.0, 30.0};
    ASSERT_TRUE(fxtest::MoveDisc(stepped, disc, 30, 3.0));
    const FXBase& effect = stepped.host.Effect();
    const auto before = fxtest::CurrentPieces(effect);
    const float time = effect.Debris().Time();
    const uint32_t frames = effect.Debris().Frame();
    const int current = effect.Debris().Current();

    for (const auto& off : {std::pair<const char*, float>{"Material", 0.0f}, {"Debris", 0.001f}}) {
        // Both parameters are restored before one is switched off, so the second pass tests Debris
        // alone and not the Material value left by the first. No frame is drawn between the two
        // calls, so the saved state stays comparable.
        fxtest::SetDebris(stepped.host, kSolid, 1.0f);
        stepped.host.SetParameter(off.first, off.second);
        // The disc keeps moving, since a still one would shed nothing from a solid material even
        // with debris running and the check would prove little.
        ASSERT_TRUE(fxtest::MoveDisc(stepped, disc, 5, -3.0));
        EXPECT_EQ(effect.Debris().Time(), time) << off.first;
        EXPECT_EQ(effect.Debris().Frame(), frames) << off.first;
        EXPECT_EQ(effect.Debris().Current(), current) << off.first;
        EXPECT_EQ(fxtest::CurrentPieces(effect), before) << off.first << ": the pieces wait where they were";
    }
}

// A moving figure sheds pieces only where the effect image is opaque, on the silhouette's edge and where
// motion was recorded.
TEST_F(DebrisSimulationTest, AMovingSubjectSpawnsOnItsOpaqueMovingEdge) {
    SteppedHost stepped(kW, kH, 60.0);
    fxtest::SetDebris(stepped.host, kSolid, 1.0f);
    DiscSubject disc{30.0, 54.0, 28.0};
    int newborn = 0;
    for (int frame = 0; frame < 40; ++frame) {
        // Ten still frames come first, then thirty moving ones take the centre from x 30 to 120,
        // inside the 192 pixel frame.
        disc.centreX += frame < 10 ? 0.0 : 3.0;  // 0.94 frame widths per second
        ASSERT_TRUE(stepped.Frame(fxtest::DiscPictureOf(kW, kH, disc)));
        const FXBase& effect = stepped.host.Effect();
        const auto pieces = fxtest::CurrentPieces(effect);
        const Picture image = fxtest::ReadTexture(effect.DebrisFxTarget()->target.GetTextureId());
        const Picture field = fxtest::ReadTexture(effect.MaskFieldTexture());
        const Picture motion = fxtest::ReadTexture(effect.MotionFieldTexture());
        for (const PieceTexels& piece : pieces) {
            // Only pieces born in this frame are checked, because older ones have already left the
            // place where the picture, field and motion allowed their birth.
            if (!fxtest::PieceNewborn(piece)) continue;
            ++newborn;
            const float u = piece[0][0], v = piece[0][1];
            // The limits 0.6, 0.325 and 0.3 are each loosened by 0.01 or 0.02, so a small
            // difference between sampling here and sampling on the GPU does not fail the test.
            EXPECT_GE(fxtest::SampleBilinear(image, u, v)[3], 0.6f - 0.02f)
                << "opaque effect at " << u << "," << v;
            // The edge is a band around 0.5 in the field's third channel: a half-width of 0.325
            // accepts 0.175 to 0.825, or 0.165 to 0.835 with the allowance.
            EXPECT_LE(std::fabs(fxtest::SampleBilinear(field, u, v)[2] - 0.5f), 0.325f + 0.01f)
                << "on the edge";
            EXPECT_GE(fxtest::SampleBilinear(motion, u, v)[0], 0.3f - 0.01f) << "where it moved";
            EXPECT_EQ(fxtest::PieceLife(piece), 1.0f);
            EXPECT_EQ(piece[3][0], 0.0f) << "born at the body's depth";
        }
    }
    // The checks above run only for newborn pieces, so without this count the test would pass when
    // nothing is shed at all.
    EXPECT_GT(newborn, 5) << "a fast figure sheds";
}

struct StillCase {
    const char* what;
    int row;
    bool drips;
};

const StillCase kStillCases[] = {
    {"Solid", kSolid, false}, {"Sparks", kSparks, false}, {"Water", kWater, true}};

// Runs the still-subject test once per entry of kStillCases, each with a fresh effect, so pieces
// of one material cannot reach the next.
class StillSubject : public DebrisSimulationTest, public ::testing::WithParamInterface<StillCase> {};

// A still subject sheds nothing, except drips for a liquid: from the underside only, falling straight at
// 0.05 frame heights per second.
TEST_P(StillSubject, ShedsOnlyDrips) {
    SteppedHost stepped(kW, kH, 60.0);
    stepped.host.SetParameter("Material", MaterialEntry(GetParam().row));
    stepped.host.SetParameter("Debris", 1.0f);
    const DiscSubject disc{96.0, 54.0, 30.0};
    const Picture input = fxtest::DiscPictureOf(kW, kH, disc);
    int drips = 0;
    // 90 frames are 1.5 seconds at 60 frames per second, the time a liquid has to let go at least
    // one drip.
    for (int frame = 0; frame < 90; ++frame) {
        ASSERT_TRUE(stepped.Frame(input));
        for (const PieceTexels& piece : fxtest::CurrentPieces(stepped.host.Effect())) {
            if (!fxtest::PieceNewborn(piece)) continue;
            // For the materials that do not drip this is the whole test: the first newborn piece
            // ends it.
            ASSERT_TRUE(GetParam().drips) << "a still " << GetParam().what << " shed a piece";
            ++drips;
            EXPECT_EQ(piece[0][2], 0.0f);
            EXPECT_EQ(piece[0][3], -0.05f) << "falls straight";
            // Heights grow upward, as the negative falling speed shows, so the underside lies
            // below the centre at 54 / 108 = 0.5.
            EXPECT_LT(piece[0][1], disc.centreY / kH) << "from the underside";
            EXPECT_EQ(piece[3][1], 0.0f) << "no depth kick";
        }
    }
    // A liquid that never dripped would skip every check in the loop, so at least one drip is
    // required.
    if (GetParam().drips) {
        EXPECT_GT(drips, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Debris, StillSubject, ::testing::ValuesIn(kStillCases), fxtest::CaseNameOfWhat());

// ------------------------------------------------------------------------- pieces set up by the test

fxtest::DebrisMaterialValues ValuesFor(int row, float collide, float ground) {
    fx::DebrisUserSettings user;
    // Must equal the Debris amount that InjectedHost sets on its host, or the rules and the GPU
    // would work from different settings. It lies just above 0.001, the value at which the test
    // above finds the simulation standing still.
    user.amount = 0.0011f;
    user.collide = collide;
    user.ground = ground;
    return fx::DebrisSimulationValuesFor(fx::debrisMaterials[row], user);
}

// A live piece of middle size, flat and still in depth.
fxtest::DebrisPiece Piece(float x, float y, float vx, float vy, float grav, float size = 0.02f) {
    fxtest::DebrisPiece p;
    p.pos[0] = x;
    p.pos[1] = y;
    p.vel[0] = vx;
    p.vel[1] = vy;
    // A newborn piece has life 1.0, so 0.9 stands for one already in flight, with enough left to
    // outlast the short flights below.
    p.life = 0.9f;
    p.grav = grav;
    p.spin = 2.0f;
    p.size = size;
    p.sd = 11.0f;
    p.lifeS = 1.0f;
    p.tspd = 1.0f;
    p.vz = 0.1f;
    return p;
}

constexpr int kIndex = 37;  // the piece the tests set up; every other piece starts dead

// A host on an empty picture (nothing can be born) with debris on, its state made by a first frame.
struct InjectedHost {
    // Host parameters and the rules' values are set from the same row, collide and ground. A
    // further parameter changed on the host has to be passed to ValuesFor too, or Step compares
    // two different setups.
    InjectedHost(int row, float collide, double fps, float ground = 1.0f)
        : stepped(kW, kH, fps), input(kW, kH) {
        fxtest::SetDebris(stepped.host, row, 0.0011f);
        stepped.host.SetParameter("Collide", collide);
        stepped.host.SetParameter("Ground", ground);
        values = ValuesFor(row, collide, ground);
    }
    ::testing::AssertionResult Start(const fxtest::DebrisPiece& piece) {
        // The frame has to come before the write, because it is what brings the state textures
        // into being.
        auto result = stepped.Frame(input);
        if (!result) return result;
        // Every other entry is zero, hence life 0, so the write also clears the rest of the set.
        std::vector<PieceTexels> pieces(fx::kDebrisPieces);
        pieces[kIndex] = fxtest::ToStages(piece);
        // The piece goes into the current set, the one the next frame starts from; in the other
        // set it would be overwritten unseen.
        fxtest::WritePieces(Effect(), Effect().Debris().Current(), pieces);
        return ::testing::AssertionSuccess();
    }
    // One frame; the GPU's piece and what the rules make of the piece before it.
    ::testing::AssertionResult Step(fxtest::DebrisPiece& gpu, fxtest::DebrisPiece& cpu) {
        // Read before the frame is drawn, since drawing flips the sets. Starting the rules from
        // the GPU's own last piece keeps rounding differences from adding up over a flight.
        const fxtest::DebrisPiece before = fxtest::FromStages(fxtest::CurrentPieces(Effect())[kIndex]);
        auto result = stepped.Frame(input);
        if (!result) return result;
        // The seed, like the frame step below, is taken after the frame, when the counter already
        // includes the frame just drawn.
        const float seed = fx::DebrisSystem::FrameSeed(Effect().Debris().Frame());
        cpu = fxtest::StepAlivePiece(before, values, Effect().GetFrameStep(), Effect().Debris().Aspect(),
                                     seed, kIndex, fxtest::FieldSample{});
        gpu = fxtest::FromStages(fxtest::CurrentPieces(Effect())[kIndex]);
        return ::testing::AssertionSuccess();
    }
    const FXBase& Effect() { return stepped.host.Effect(); }

    SteppedHost stepped;
    Picture input;
    fxtest::DebrisMaterialValues values;
};

::testing::AssertionResult SamePiece(const fxtest::DebrisPiece& gpu, const fxtest::DebrisPiece& cpu) {
    const auto a = fxtest::ToStages(gpu);
    const auto b = fxtest::ToStages(cpu);
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 4; ++c) {
            // The tolerance is absolute up to a magnitude of 1 and relative above it: a value of
            // 0.5 may differ by 0.00002, the 11.0 that Piece stores in sd by 0.00022.
            const float tolerance = 2e-5f * std::max(1.0f, std::fabs(b[s][c]));
            // Written as a negated comparison so that a NaN, for which every comparison is false,
            // counts as a mismatch.
            if (!(std::fabs(a[s][c] - b[s][c]) <= tolerance))
                return ::testing::AssertionFailure()
                       << "stage " << s << " channel " << c << ": GPU " << a[s][c] << ", rules " << b[s][c];
        }
    return ::testing::AssertionSuccess();
}

struct FlightCase {
    const char* what;
    int row;
    float collide;
    fxtest::DebrisPiece start;
    // Counted at 30 frames per second; InjectedFlight doubles it at 60 so both runs last equally
    // long.
    int frames;
    // What the flight must have come to.
    bool (*outcome)(const fxtest::DebrisPiece& end, const fxtest::DebrisPiece& start);
    // Stands last and has a default, so only the case that changes the ground needs to name it.
    float ground = 1.0f;
};

const float kSolidFloor = 0.03f + 0.02f * 0.5f;

const FlightCase kFlightCases[] = {
    {"Solid falls and settles on the floor", kSolid, 1.0f,
     Piece(0.5f, kSolidFloor + 0.002f, 0.2f, -0.05f, 4.9f), 40,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece& s) {
         // Position and vertical speed are compared exactly, because a settled piece is put on the
         // floor and stopped, not left hovering near it. Sideways it must have slowed from 0.2 to
         // below 0.05.
         return e.pos[1] == kSolidFloor && e.vel[1] == 0.0f && std::fabs(e.vel[0]) < 0.25f * s.vel[0];
     }},
    {"Ground at a half is no floor", kSolid, 1.0f, Piece(0.5f, kSolidFloor + 0.002f, 0.0f, -0.05f, 4.9f), 6,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) { return e.pos[1] < kSolidFloor - 0.01f; },
     0.5f},
    {"Sparks bounce off the right side", kSparks, 1.0f, Piece(0.99f, 0.6f, 1.2f, 0.0f, 2.2f), 2,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) {
         // Leaving drag aside, the first step at 30 frames per second would carry the piece from
         // 0.99 to 0.99 + 1.2 / 30 = 1.03, and at 60 to 1.01, so the side is met at both rates.
         return e.pos[0] <= 1.0f && e.vel[0] < 0.0f;
     }},
    {"Sparks bounce off the left side", kSparks, 1.0f, Piece(0.01f, 0.6f, -1.2f, 0.0f, 2.2f), 2,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) {
         return e.pos[0] >= 0.0f && e.vel[0] > 0.0f;
     }},
    {"Collide 0 flies past the side and dies beyond 1.2", kSolid, 0.0f, Piece(1.1f, 0.8f, 3.0f, 0.0f, 0.1f),
     4, [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) { return e.life == 0.0f; }},
    {"Collide 0 falls through the floor", kSolid, 0.0f, Piece(0.5f, kSolidFloor + 0.002f, 0.0f, -0.05f, 4.9f),
     6,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) { return e.pos[1] < kSolidFloor - 0.01f; }},
    {"Light never collides", kLight, 1.0f, Piece(0.99f, 0.5f, 0.6f, 0.0f, 0.05f), 6,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) {
         // Six frames at 30 per second last 0.2 seconds, so the piece gets no further than 0.99 +
         // 0.6 * 0.2 = 1.11: past the side, yet short of 1.2, where it would die.
         return e.pos[0] > 1.0f && e.life > 0.0f;
     }},
    {"Gas Fire rises and dies above 1.35", kGasFire, 1.0f, Piece(0.5f, 1.3f, 0.0f, 0.8f, -0.9f), 8,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece&) { return e.life == 0.0f; }},
    {"floating Fragment drifts", kFragment, 1.0f, Piece(0.3f, 0.5f, 0.1f, 0.05f, 0.03f), 20,
     [](const fxtest::DebrisPiece& e, const fxtest::DebrisPiece& s) {
         return e.life > 0.0f && e.life < s.life && e.pos[0] > s.pos[0];
     }},
};

class InjectedFlight : public DebrisSimulationTest, public ::testing::WithParamInterface<FlightCase> {};

// Each frame the GPU's step of a piece equals the rules applied to the piece it had, and the flight ends as
// the case says.
TEST_P(InjectedFlight, FollowsTheRules) {
    const FlightCase& c = GetParam();
    for (const double fps : {30.0, 60.0}) {
        SCOPED_TRACE(fps);
        InjectedHost injected(c.row, c.collide, fps, c.ground);
        ASSERT_TRUE(injected.Start(c.start));
        fxtest::DebrisPiece gpu, cpu;
        // The 40 frames of the first case become 80 at 60 frames per second, 1.33 seconds either
        // way, so one outcome check serves both rates.
        for (int frame = 0; frame < c.frames * static_cast<int>(fps / 30.0); ++frame) {
            ASSERT_TRUE(injected.Step(gpu, cpu));
            ASSERT_TRUE(SamePiece(gpu, cpu)) << "frame " << frame;
        }
        EXPECT_TRUE(c.outcome(gpu, c.start))
            << "ended at (" << gpu.pos[0] << ", " << gpu.pos[1] << ") moving (" << gpu.vel[0] << ", "
            << gpu.vel[1] << "), life " << gpu.life;
    }
}

INSTANTIATE_TEST_SUITE_P(Debris, InjectedFlight, ::testing::ValuesIn(kFlightCases), fxtest::CaseNameOfWhat());

// Drag and gravity are solved exactly: a piece ends where it would at any frame rate.
TEST_F(DebrisSimulationTest, AFlightEndsInTheSamePlaceAt30And60FramesPerSecond) {
    // Without drag this start would end near x 0.38 and y 0.70 after 0.3 seconds, clear of the
    // sides and the floor, so no collision enters the comparison.
    const fxtest::DebrisPiece start = Piece(0.2f, 0.8f, 0.6f, 0.4f, 4.9f);
    fxtest::DebrisPiece at30, at60, cpu;
    {
        InjectedHost injected(kSolid, 1.0f, 30.0);
        ASSERT_TRUE(injected.Start(start));
        for (int frame = 0; frame < 9; ++frame) ASSERT_TRUE(injected.Step(at30, cpu));
    }
    {
        InjectedHost injected(kSolid, 1.0f, 60.0);
        ASSERT_TRUE(injected.Start(start));
        // 18 frames at 60 per second cover the same 0.3 seconds as 9 at 30. The rules' piece is
        // not used here, as InjectedFlight already compares it.
        for (int frame = 0; frame < 18; ++frame) ASSERT_TRUE(injected.Step(at60, cpu));
    }
    // Two pieces that had both died could agree without showing anything about the flight.
    ASSERT_GT(at30.life, 0.0f);
    EXPECT_NEAR(at30.pos[0], at60.pos[0], 1e-4f);
    EXPECT_NEAR(at30.pos[1], at60.pos[1], 1e-4f);
    EXPECT_NEAR(at30.vel[0], at60.vel[0], 1e-4f);
    EXPECT_NEAR(at30.vel[1], at60.vel[1], 1e-4f);
    EXPECT_NEAR(at30.life, at60.life, 1e-5f);
    EXPECT_NEAR(at30.z, at60.z, 1e-4f);
    EXPECT_LT(at30.pos[1], start.pos[1] - 0.05f) << "it fell a good way";
}

// The body pushes a piece at its depth out along the silhouette's outward normal; a piece 0.28 frame
// heights or more in front of or behind it passes through.
TEST_F(DebrisSimulationTest, OnlyPiecesAtTheBodysDepthCollideWithIt) {
    const DiscSubject disc{96.0, 54.0, 34.0};
    const Picture input = fxtest::DiscPictureOf(kW, kH, disc);
    const float cx = static_cast<float>(disc.centreX / kW), cy = static_cast<float>(disc.centreY / kH);
    struct Depth {
        float z;
        bool pushed;
    };
    // The depths lie on both sides of the 0.28 limit: 0.2 is still pushed, 0.3 is not, and -0.5
    // checks the other direction.
    for (const Depth depth :
         {Depth{0.0f, true}, Depth{0.2f, true}, Depth{0.3f, false}, Depth{-0.5f, false}}) {
        SCOPED_TRACE(depth.z);
        SteppedHost stepped(kW, kH, 60.0);
        fxtest::SetDebris(stepped.host, kSolid, 0.0011f);
        for (int frame = 0; frame < 12; ++frame) ASSERT_TRUE(stepped.Frame(input));  // the fields settle
        // Inside the disc, right of its centre where the wide blur slopes, still: the body is still too.
        const Picture field = fxtest::ReadTexture(stepped.host.Effect().MaskFieldTexture());
        float x = cx;
        while (x < 1.0f && !(fxtest::SampleBilinear(field, x, cy)[2] < 0.95f)) x += 0.002f;
        ASSERT_GT(fxtest::SampleBilinear(field, x, cy)[0], 0.6f) << "still inside at " << x;
        // Without speed or gravity the piece has no motion of its own, so any change of place
        // comes from the body.
        fxtest::DebrisPiece piece = Piece(x, cy, 0.0f, 0.0f, 0.0f);
        piece.z = depth.z;
        // Piece gives a depth speed of 0.1, which would carry the piece away from the depth under
        // test.
        piece.vz = 0.0f;
        std::vector<PieceTexels> pieces(fx::kDebrisPieces);
        pieces[kIndex] = fxtest::ToStages(piece);
        const FXBase& effect = stepped.host.Effect();
        fxtest::WritePieces(effect, effect.Debris().Current(), pieces);
        ASSERT_TRUE(stepped.Frame(input));
        const fxtest::DebrisPiece after = fxtest::FromStages(fxtest::CurrentPieces(effect)[kIndex]);
        // The piece lies level with the centre and to its right, so outward is plain +x and the
        // other axis need not be checked.
        const float moved = after.pos[0] - piece.pos[0];
        if (depth.pushed) {
            EXPECT_GT(moved, 0.001f) << "pushed outward";
        } else {
            EXPECT_NEAR(moved, 0.0f, 1e-6f) << "passed through";
        }
    }
}

}  // namespace
