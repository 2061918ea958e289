// The field and input passes against the formulation they replaced (tests/gl/FieldReference.h), frame by
// frame on shapes that show a fault: a disc, an irregular shape with a thin limb and a notch, a subject
// against the grid's edges and corners, a subject of one texel, an empty picture, and grids of odd or very
// small height. Each frame the new pass runs inside its class; the old program then runs on the very inputs
// the new one had (the history snapshot taken before the frame), and the two results are read back and
// compared.
//
// Tolerances: the field targets hold half floats. A difference of one half-float step at the value
// (2^-11 relative, 4.9e-4 at 1) is rounding, not a change; the blur's paired taps also pass through the
// sampler's linear weights, which llvmpipe keeps to 8 bits, worth up to about 2e-4 at a hard edge. So a
// texel may differ by max(1e-3, one half-float step at the expected value), and the mean by far less. The
// input stage's 8-bit targets must match exactly: the reveal thresholds its taps, so a single 8-bit step
// there can flip a texel of the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/Pass.h"
#include "framework/fields/BodyPhysics.h"
#include "framework/fields/InputStabiliser.h"
#include "framework/fields/MaskField.h"
#include "framework/fields/MotionField.h"
#include "framework/fields/TemporalPasses.h"
#include "glhelpers/ScreenQuad.h"
#include "tests/gl/FieldReference.h"
#include "tests/gl/SceneAnalysisSupport.h"

using fxtest::CaseNameOfWhat;
using fxtest::Picture;
using fxtest::Rgba;

namespace {

constexpr double kPi = 3.14159265358979;

double Smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Coverage of a shape at a pixel centre (x, y) of a w x h picture, on the given frame.
using Shape = double (*)(double x, double y, int w, int h, int frame);

double Disc(double x, double y, int w, int h, int frame) {
    const double cx = 0.4 * w + 1.5 * frame, cy = 0.5 * h, r = 0.3 * h;
    return 1.0 - Smoothstep(r - 1.5, r + 1.5, std::hypot(x - cx, y - cy));
}

// An ellipse with a notch cut into its top, and a thin limb (two texels wide) reaching out diagonally.
double Irregular(double x, double y, int w, int h, int frame) {
    const double cx = 0.35 * w + 2.0 * frame, cy = 0.45 * h;
    const double dx = (x - cx) / (0.12 * w), dy = (y - cy) / (0.3 * h);
    double body = dx * dx + dy * dy < 1.0 ? 1.0 : 0.0;
    if (std::fabs(x - cx) < 0.02 * w && y > cy + 0.1 * h) body = 0.0;
    const double along = (x - cx) + (y - cy), across = std::fabs((x - cx) - (y - cy)) / std::sqrt(2.0);
    const double limb = along > 0.0 && along < 0.6 * h && across < 1.0 ? 1.0 : 0.0;
    return std::max(body, limb);
}

// A disc around the lower-left corner, a band along the top row and one along the right column.
double AgainstTheEdges(double x, double y, int w, int h, int frame) {
    if (std::hypot(x, y) < 0.25 * h + frame) return 1.0;
    if (y > h - 3.0 || x > w - 2.0 - (frame % 2)) return 1.0;
    return 0.0;
}

double OneTexel(double x, double y, int w, int h, int frame) {
    const int px = w / 2 + frame, py = h / 3;
    return static_cast<int>(x) == px && static_cast<int>(y) == py ? 1.0 : 0.0;
}

double Empty(double, double, int, int, int) {
    return 0.0;
}

// Premultiplied, with a luma that carries texture so the flow and the luma channel have work to do.
Picture PictureOf(const Shape& shape, int w, int h, int frame) {
    Picture picture(w, h);
    const double k = 2.0 * kPi / 11.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = shape(x + 0.5, y + 0.5, w, h, frame);
            const double luma = 0.5 + 0.3 * std::sin(k * (x - 1.5 * frame)) * std::cos(0.7 * k * y);
            picture.Set(x, y,
                        {static_cast<float>(luma * a), static_cast<float>(0.8 * luma * a),
                         static_cast<float>(0.6 * a), static_cast<float>(a)});
        }
    return picture;
}

struct FixtureCase {
    const char* what;
    Shape shape;
    int width;
    int height;
};

const FixtureCase kFixtures[] = {
    {"disc", Disc, 480, 270},
    {"irregular shape", Irregular, 480, 270},
    {"against the edges", AgainstTheEdges, 480, 270},
    {"one texel", OneTexel, 480, 270},
    {"empty", Empty, 480, 270},
    {"odd height", Irregular, 480, 271},
    {"sixteen rows", Disc, 480, 17},
};

// A float RGBA texture with linear filtering, as hosts hand the input over.
class InputTexture {
public:
    InputTexture() { glGenTextures(1, &texture); }
    ~InputTexture() { glDeleteTextures(1, &texture); }
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;
    void Upload(const Picture& picture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, picture.width, picture.height, 0, GL_RGBA, GL_FLOAT,
                     picture.pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    GLuint Id() const { return texture; }

private:
    GLuint texture = 0;
};

// A texture's contents written into a target of the same size and format (the history a pass is about to
// overwrite), through a read-back: exact for half floats and 8-bit texels alike.
void Snapshot(GLuint texture, const ffglex::RenderTarget& into) {
    const Picture picture = fxtest::ReadTexture(texture);
    glBindTexture(GL_TEXTURE_2D, into.GetTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_FLOAT,
                    picture.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// One half-float step at v: 2^(exponent - 10), and the subnormal step below 2^-14.
double HalfStep(double v) {
    const double magnitude = std::fabs(v);
    if (magnitude < std::ldexp(1.0, -14)) return std::ldexp(1.0, -24);
    return std::ldexp(1.0, static_cast<int>(std::floor(std::log2(magnitude))) - 10);
}

// Every value within max(floor, one half-float step at the expected value); the mean within meanTolerance.
::testing::AssertionResult MatchesWithinHalfSteps(const Picture& got, const Picture& expected, double floor,
                                                  double meanTolerance, const std::string& what) {
    if (got.width != expected.width || got.height != expected.height)
        return ::testing::AssertionFailure() << what << ": sizes differ";
    double worst = 0.0, worstAllowed = 0.0, sum = 0.0;
    size_t worstIndex = 0;
    bool within = true;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const double d = std::fabs(static_cast<double>(got.pixels[i]) - expected.pixels[i]);
        const double allowed = std::max(floor, HalfStep(expected.pixels[i]));
        if (!(d <= allowed)) within = false;
        if (!(d <= worst)) {
            worst = std::isfinite(d) ? d : 1e9;
            worstAllowed = allowed;
            worstIndex = i;
        }
        sum += d;
    }
    const double mean = sum / static_cast<double>(std::max<size_t>(1, got.pixels.size()));
    if (within && mean <= meanTolerance) return ::testing::AssertionSuccess();
    const size_t texel = worstIndex / 4;
    return ::testing::AssertionFailure()
           << what << ": max difference " << worst << " (allowed " << worstAllowed << ") at texel ("
           << texel % got.width << ", " << texel / got.width << ") channel " << worstIndex % 4 << ", mean "
           << mean << " (allowed " << meanTolerance << ")";
}

// The new passes in their classes, the old programs beside them.
class PassEquivalence : public fxtest::SceneAnalysisTest {
protected:
    void SetUp() override {
        SceneAnalysisTest::SetUp();
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(reference.Compile());
    }
    void TearDown() override {
        reference.Release();
        quad.Release();
        SceneAnalysisTest::TearDown();
    }
    static std::string Name(const char* pass, const char* fixture, int frame) {
        return std::string(pass) + " on " + fixture + ", frame " + std::to_string(frame);
    }

    ffglex::ScreenQuad quad;
    fxtest::FieldReference reference;
};

class CheapFieldPasses : public PassEquivalence, public ::testing::WithParamInterface<FixtureCase> {};

constexpr int kFrames = 5;
constexpr float kStep = 1.0f / 30.0f;

// The whole mask field (the blur rewritten, mask and smoothing as they were) against the old three-pass
// formation, through the warm-up and with Edge_Smooth blending every later frame into the history.
TEST_P(CheapFieldPasses, MaskFieldMatchesTheStraightBlur) {
    const FixtureCase& c = GetParam();
    fx::MaskField field;
    fxtest::ReferenceMaskField expected;
    ASSERT_TRUE(field.Compile());
    ASSERT_TRUE(field.Allocate(c.width, c.height));
    ASSERT_TRUE(expected.Allocate(c.width, c.height));
    InputTexture input;
    for (int frame = 0; frame < kFrames; ++frame) {
        input.Upload(PictureOf(c.shape, c.width, c.height, frame));
        const fx::MaskSettings settings = fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.8f, kStep);
        field.Run(quad, input.Id(), 1.0f, 1.0f, settings);
        expected.Run(reference, quad, input.Id(), 1.0f, 1.0f, settings);
        EXPECT_TRUE(MatchesWithinHalfSteps(fxtest::ReadTexture(field.Texture()),
                                           fxtest::ReadTexture(expected.Texture()), 1e-3, 2e-5,
                                           Name("mask field", c.what, frame)));
    }
    field.Release();
    expected.Release();
}

// The body pass reading its neighbours from the gathered texture against the pass that fetched the field
// and the velocity separately, on the same mask field, flow, subject state and last frame's velocity.
TEST_P(CheapFieldPasses, BodyPassMatchesSeparateFetches) {
    const FixtureCase& c = GetParam();
    fx::MaskField field;
    fx::BodyPhysics physics;
    ffglex::RenderTarget previous, expected;
    ASSERT_TRUE(field.Compile());
    ASSERT_TRUE(physics.Compile(false));
    ASSERT_TRUE(field.Allocate(c.width, c.height));
    ASSERT_TRUE(physics.Allocate(c.width, c.height, false));
    ASSERT_TRUE(previous.Create(c.width, c.height, GL_RGBA16F));
    ASSERT_TRUE(expected.Create(c.width, c.height, GL_RGBA16F));
    InputTexture input;
    for (int frame = 0; frame < kFrames + 2; ++frame) {
        input.Upload(PictureOf(c.shape, c.width, c.height, frame));
        field.Run(quad, input.Id(), 1.0f, 1.0f, fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.0f, kStep));
        Snapshot(physics.VelocityTexture(), previous);
        const float warm = physics.GetWarmUp().WarmUniform();
        physics.Run(quad, field.Texture(), kStep, 1.0f);
        reference.Body(quad,
                       {field.Texture(), previous.GetTextureId(), physics.Flow().FlowTexture(),
                        physics.Subject().StateTexture(), kStep, warm},
                       expected);
        const Picture got = fxtest::ReadTexture(physics.VelocityTexture());
        EXPECT_TRUE(MatchesWithinHalfSteps(got, fxtest::ReadTexture(expected.GetTextureId()), 1e-3, 1e-5,
                                           Name("body pass", c.what, frame)));
        if (frame == kFrames + 1 && c.shape != Empty) {
            EXPECT_GT(fxtest::MaxAbs(got, 0, 2), 1e-3f) << "the fixture moves something";
        }
    }
    field.Release();
    physics.Release();
    previous.Release();
    expected.Release();
}

// The motion field with its history read texel for texel against the filtered taps it had.
TEST_P(CheapFieldPasses, MotionFieldMatchesFilteredTaps) {
    const FixtureCase& c = GetParam();
    fx::MotionField motion;
    ffglex::RenderTarget previous, expected;
    ASSERT_TRUE(motion.Compile());
    ASSERT_TRUE(motion.Allocate(c.width, c.height));
    ASSERT_TRUE(previous.Create(c.width, c.height, GL_RGBA16F));
    ASSERT_TRUE(expected.Create(c.width, c.height, GL_RGBA16F));
    InputTexture input;
    for (int frame = 0; frame < kFrames; ++frame) {
        input.Upload(PictureOf(c.shape, c.width, c.height, frame));
        Snapshot(motion.Texture(), previous);
        const float warm = frame >= 2 ? 1.0f : 0.0f;
        const float decay = fx::DecayPerFrame(0.92f, kStep);
        motion.Run(quad, input.Id(), 1.0f, 1.0f, 0.6f, decay);
        reference.Motion(quad, input.Id(), previous.GetTextureId(), 0.6f, decay, warm, expected);
        EXPECT_TRUE(MatchesWithinHalfSteps(fxtest::ReadTexture(motion.Texture()),
                                           fxtest::ReadTexture(expected.GetTextureId()), 1e-3, 1e-5,
                                           Name("motion field", c.what, frame)));
    }
    motion.Release();
    previous.Release();
    expected.Release();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CheapFieldPasses, ::testing::ValuesIn(kFixtures), CaseNameOfWhat{});

// The input stage: the stabilised copy reading its previous copy texel for texel, and the reveal history
// reading all its taps so, against their filtered fetches; the reveal on the copies both formulations
// read. The host texture has the copy's size or, at a reduced render scale, a larger one.
struct StageCase {
    const char* what;
    Shape shape;
    int hostWidth;
    int hostHeight;
    int renderWidth;  // the copy's size
    int renderHeight;
};

const StageCase kStages[] = {
    {"disc", Disc, 320, 180, 320, 180},
    {"irregular shape, odd size", Irregular, 321, 181, 321, 181},
    {"against the edges", AgainstTheEdges, 160, 90, 160, 90},
    {"one texel", OneTexel, 160, 90, 160, 90},
    {"empty", Empty, 160, 90, 160, 90},
    {"reduced render scale", Irregular, 320, 180, 240, 135},
};

class CheapInputStage : public PassEquivalence, public ::testing::WithParamInterface<StageCase> {};

TEST_P(CheapInputStage, CopyAndRevealMatchTheFilteredPasses) {
    const StageCase& c = GetParam();
    fx::InputStabiliser stabiliser;
    ffglex::RenderTarget previousCopy, previousHistory, expectedCopy, expectedHistory;
    ASSERT_TRUE(stabiliser.Compile());
    for (ffglex::RenderTarget* target : {&previousCopy, &previousHistory, &expectedCopy, &expectedHistory}) {
        ASSERT_TRUE(target->Create(c.renderWidth, c.renderHeight, GL_RGBA8));
        fx::ClearTarget(*target);
    }
    InputTexture input;
    const float amin = fx::SmoothingAmin(0.8f, kStep);
    const float decay = fx::DecayPerFrame(0.92f, kStep);
    for (int frame = 0; frame < kFrames; ++frame) {
        input.Upload(PictureOf(c.shape, c.hostWidth, c.hostHeight, frame));
        fx::StabiliserFrame record;
        record.hostTexture = input.Id();
        record.hardwareWidth = c.hostWidth;
        record.hardwareHeight = c.hostHeight;
        record.renderScale = c.renderWidth < c.hostWidth ? 0.75f : 1.0f;
        record.renderWidth = c.renderWidth;
        record.renderHeight = c.renderHeight;
        record.person = true;
        record.edgeSmooth = 0.8f;
        record.reveal = true;
        record.motionSens = 0.6f;
        record.motionDecay = 0.92f;
        record.frameStep = kStep;
        if (frame > 0) {
            Snapshot(stabiliser.StabilisedTexture(), previousCopy);
            Snapshot(stabiliser.RevealTexture(), previousHistory);
        }
        // Both warm-ups started on the first frame and end after two.
        const float warm = frame >= 2 ? 1.0f : 0.0f;
        const GLuint copy = stabiliser.Run(quad, record);
        ASSERT_EQ(copy, stabiliser.StabilisedTexture());
        ASSERT_TRUE(stabiliser.HasReveal());
        ASSERT_EQ(stabiliser.Width(), c.renderWidth);
        reference.Stabilise(quad, input.Id(), previousCopy.GetTextureId(), amin, warm, expectedCopy);
        reference.Reveal(quad, stabiliser.StabilisedTexture(), previousCopy.GetTextureId(),
                         previousHistory.GetTextureId(), 0.6f, decay, warm, expectedHistory);
        // Exact: see the tolerances above.
        EXPECT_TRUE(fxtest::PicturesMatch(fxtest::ReadTexture(stabiliser.StabilisedTexture()),
                                          fxtest::ReadTexture(expectedCopy.GetTextureId()), 0.0, 0.0,
                                          fxtest::CaseName(Name("copy", c.what, frame))));
        EXPECT_TRUE(fxtest::PicturesMatch(fxtest::ReadTexture(stabiliser.RevealTexture()),
                                          fxtest::ReadTexture(expectedHistory.GetTextureId()), 0.0, 0.0,
                                          fxtest::CaseName(Name("reveal", c.what, frame))));
    }
    stabiliser.Release();
    for (ffglex::RenderTarget* target : {&previousCopy, &previousHistory, &expectedCopy, &expectedHistory})
        target->Release();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CheapInputStage, ::testing::ValuesIn(kStages), CaseNameOfWhat{});

}  // namespace
