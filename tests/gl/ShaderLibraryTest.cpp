// The common shader library on a real driver (llvmpipe): small programs, built the way an effect's main
// program is built, write library results into a float target; the values are checked against the same
// formulas evaluated here on the CPU, or against the invariants the library promises.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effects/spotwhirl/KALO_Spotwhirl.h"
#include "ffgl/ffglqs/Plugin.h"
#include "framework/ShaderAssembly.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScopedBindings.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"
#include "shaders/EffectShaders.h"
#include "shaders/FrameworkShaders.h"
#include "tests/gl/GlTestContext.h"

namespace {

using Vec4 = std::array<float, 4>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979f;

// Values go through a default stream, so a failure message shows six significant digits. Two
// values that differ in the last bits of a float therefore print alike even though an exact
// comparison between them failed.
std::string Format(const Vec4& v) {
    std::ostringstream out;
    out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
    return out.str();
}

// ------------------------------------------------------------------------------------------ program text

// What the SDK puts in front of every main program: its header and one uniform per parameter, from the
// plug-in's own builder and parameter list. Then the switch block as FinishSetup writes it for this plug-in.
std::string HeaderAndParameters() {
    // The text is built on the first call and kept, because all the programs assembled here start
    // with it. ValidatorTest also reaches this line without asking for the shared GL context
    // first.
    static const std::string text = KALO_Spotwhirl().BuildFragmentText("");
    return text;
}

// A hand-written copy of the switches for the library tests. ValidatorTest and CompileMessageTest
// do not use it, since they set the same switches through AssembleMainText. The brandInk and
// brandScreen tests also compile under this block, with FX_BRAND at 0.
const char* const kSwitchBlock = R"(#define FX_GENERIC_INERTIA 1
#define FX_MAKE_3D 1
#define FX_MOTION_REVEAL 1
#define FX_BRAND 0
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;
)";

// Inputs of the test programs: one case per texel of testInput, or one case in testValue / testValue2
// (uniforms, so the compiler cannot fold NaN-producing inputs away). testUV() is the pixel's uv when
// resolution is the target size.
const char* const kTestPrelude = R"(
uniform sampler2D testInput;
uniform vec4 testValue;
uniform vec4 testValue2;
vec4 testTexel() { return texelFetch( testInput, ivec2( gl_FragCoord.xy ), 0 ); }
vec2 testUV() { return gl_FragCoord.xy / resolution; }
)";

// Header, parameters and switches, the guarded maths as is, then the rewritten library and test body.
std::string LibraryProgramText(const std::string& body) {
    // The order matters because GLSL needs a name declared before it is used: the prelude's
    // testUV() reads resolution, the library reads the parameters, and the body calls both library
    // and prelude. Everything after the guarded maths passes through RewriteSafeMath, so a plain
    // smoothstep or pow in a test body reaches the guarded version. The value table depends on
    // that to test those guards.
    return HeaderAndParameters() + kSwitchBlock + fx::shaders::kGuardedMathGLSL + "\n" +
           fx::RewriteSafeMath(fx::CommonLibraryText() + kTestPrelude + body);
}

// ------------------------------------------------------------------------------------------ GL harness

// Compiling the whole library takes llvmpipe a while, so each test body is compiled once per binary; the
// programs and the quad are released when the binary's tests end, in the shared context.
class LibraryPrograms : public ::testing::Environment {
public:
    // Null when the body does not compile (the driver's log is on standard output).
    ffglex::ShaderProgram* Get(const std::string& body) {
        // The body text itself is the key, so tests that pass the same string share one program
        // and whatever uniform values it still holds. A body that fails to compile is stored as
        // null; later tests with that body then fail on their null check at once instead of
        // compiling it again. The map owns the programs, and a returned pointer stays valid until
        // TearDown.
        auto found = programs.find(body);
        if (found == programs.end()) {
            auto program = std::make_unique<ffglex::ShaderProgram>();
            if (!program->Compile(ffglqs::kMainVertexText, LibraryProgramText(body))) program.reset();
            found = programs.emplace(body, std::move(program)).first;
        }
        return found->second.get();
    }

    // The quad is made on first use rather than in a constructor, because this object is created
    // during static initialisation, before a test has asked for the shared context.
    const ffglex::ScreenQuad& Quad() {
        if (!quad.IsReady()) quad.Initialise();
        return quad;
    }

    // With nothing created there is nothing to release, and returning early spares a run without
    // drawing tests the creation of a GL context at its very end. Otherwise the context is
    // requested before the first Release, since deleting GL objects needs it current.
    void TearDown() override {
        if (programs.empty() && !quad.IsReady()) return;
        fxtest::SharedContext();
        for (auto& entry : programs)
            if (entry.second) entry.second->Release();
        programs.clear();
        quad.Release();
    }

private:
    std::map<std::string, std::unique_ptr<ffglex::ShaderProgram>> programs;
    ffglex::ScreenQuad quad;
};

// Registration happens during static initialisation, so the environment is known before the tests
// run. GoogleTest takes ownership and deletes the object after its TearDown, so this pointer must
// not be deleted here. The cast is needed because AddGlobalTestEnvironment returns the base class
// pointer.
LibraryPrograms* const gPrograms =
    static_cast<LibraryPrograms*>(::testing::AddGlobalTestEnvironment(new LibraryPrograms));

// Names a sampler uniform and the texture it reads. The texture is borrowed: Draw binds and
// unbinds it but does not delete it, which is left to the fixture that made it.
struct SamplerBinding {
    const char* name;
    GLuint texture;
};

// Describes one draw. The width and height size the target and also give the default resolution
// uniform, which the callback may replace with an unrelated value, as the geometry cases do.
struct DrawSetup {
    int width = 1;
    int height = 1;
    std::vector<SamplerBinding> samplers;                  // bound to units 1, 2, ... in this order
    std::function<void(ffglex::ShaderProgram&)> uniforms;  // after the defaults below
};

// Draws the program once over an RGBA32F target and reads the target back, bottom row first.
std::vector<Vec4> Draw(ffglex::ShaderProgram& program, const DrawSetup& setup) {
    // The float target is what makes the checks possible: NaN, negative values and values above
    // one arrive as the shader wrote them, where an 8-bit target would clamp and round them. When
    // the target cannot be created the result is empty, so callers check the size before they
    // index it.
    ffglex::RenderTarget target;
    if (!target.Create(setup.width, setup.height, GL_RGBA32F)) return {};
    std::vector<Vec4> pixels(static_cast<size_t>(setup.width) * static_cast<size_t>(setup.height));
    {
        // The inner block ends the framebuffer and shader bindings before the target is released
        // below, so the framebuffer is not deleted while this function still has it bound.
        ffglex::ScopedFBOBinding framebuffer(target.GetFramebufferId());
        glViewport(0, 0, setup.width, setup.height);
        ffglex::ScopedShaderBinding shader(program.GetProgramId());
        // Uniform values live in the program object, and programs are shared between tests through
        // the cache. Setting these defaults before each draw keeps a value such as time or Inertia
        // from an earlier test out of this one. Uniforms not listed here, testValue for example,
        // keep their last value, so a test that reads one has to set it itself.
        program.Set("resolution", static_cast<float>(setup.width), static_cast<float>(setup.height));
        program.Set("time", 0.0f);
        program.Set("maxUV", 1.0f, 1.0f);
        program.Set("fieldTexel", 1.0f / 16.0f, 1.0f / 16.0f);
        program.Set("Scope", 1.0f);
        program.Set("Mask_Source", 0.0f);
        program.Set("Luma_Key", 0.12f);
        program.Set("Inertia", 1.0f);
        // Numbering starts at 1 because a sampler uniform that was never set reads unit 0, and
        // this function binds no texture there. A sampler the test did not list therefore does not
        // pick up one of the listed textures by accident.
        GLuint unit = 1;
        for (const SamplerBinding& sampler : setup.samplers) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, sampler.texture);
            program.Set(sampler.name, static_cast<int>(unit));
            ++unit;
        }
        glActiveTexture(GL_TEXTURE0);
        // The callback runs last so that it can override the defaults above. With an empty
        // std::function the defaults stand; calling it without this check would throw.
        if (setup.uniforms) setup.uniforms(program);
        gPrograms->Quad().Draw();
        // Reads while the target's framebuffer is still bound. A pixel is four floats, 16 bytes,
        // the same layout as Vec4, so rows need no padding at the default pack alignment and the
        // data lands directly in the vector. Row 0 is the bottom one, which gives pixel (x, y) the
        // index y * width + x, the order in which Texture uploads its texels.
        glReadPixels(0, 0, setup.width, setup.height, GL_RGBA, GL_FLOAT, pixels.data());
        // The units used are emptied again so that the next draw starts without leftover textures,
        // even if its cached program still points a sampler at one of these units.
        for (GLuint used = 1; used < unit; ++used) {
            glActiveTexture(GL_TEXTURE0 + used);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    target.Release();
    return pixels;
}

void SetVec4(ffglex::ShaderProgram& program, const char* name, const Vec4& v) {
    program.Set(name, v[0], v[1], v[2], v[3]);
}

// One NaN or infinity in any of the four components is enough to make this false.
bool Finite(const Vec4& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// Shared context, textures made by the test (released before the error check), and no GL error left.
class ShaderLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { fxtest::SharedContext(); }

    void TearDown() override {
        // Textures collected by Texture() are deleted first, so the error check that follows also
        // covers their deletion along with everything the test body did.
        if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        textures.clear();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    ffglex::ShaderProgram* Program(const std::string& body) { return gPrograms->Get(body); }

    // An RGBA32F texture, clamped to edge; texels bottom row first.
    GLuint Texture(int width, int height, const std::vector<Vec4>& texels, GLint filter = GL_NEAREST) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Float storage keeps special inputs such as NaN and infinities, as well as values outside
        // 0..1, which a normalised format could not hold. Texels are 16 bytes wide, so the default
        // unpack alignment adds no gaps between rows. The vector must hold width * height entries,
        // because its size is not checked here.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Level 0 is the one level uploaded, and this tells GL not to expect more.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Hands the texture to the fixture, which deletes it in TearDown. Tests can therefore
        // create textures inline in a DrawSetup without keeping the handle.
        textures.push_back(texture);
        return texture;
    }

    // One texel clamped to the edge reads the same at any uv, which frees a test from caring where
    // its pixels sample.
    GLuint Constant(const Vec4& value) { return Texture(1, 1, {value}); }

    std::vector<GLuint> textures;
};

// ------------------------------------------------------------------------------------------ CPU references

float Fract(float x) {
    // The same definition as GLSL's fract, so negative input counts up from the integer below:
    // -0.25 gives 0.75, not -0.25. In single precision a tiny negative input such as -1e-9 rounds
    // to exactly 1.
    return x - std::floor(x);
}
// A NaN passes through, since both comparisons with it are false and std::max and std::min then
// return their first argument. SafePMRef therefore tests for finite input before it clamps.
float Clamp01(float x) {
    return std::min(std::max(x, 0.0f), 1.0f);
}

// Edges closer than 1e-20 turn the curve into a step that is already one at the edge, which avoids
// dividing by zero. Descending edges work without a special case because the difference keeps its
// sign: a = 1, b = 0, x = 0.25 gives t = -0.75 / -1 = 0.75 and a result of 0.5625 * 1.5 = 0.84375.
float SmoothstepRef(float a, float b, float x) {
    const float d = b - a;
    const float t = std::fabs(d) < 1e-20f ? (x >= a ? 1.0f : 0.0f) : Clamp01((x - a) / d);
    return t * t * (3.0f - 2.0f * t);
}

// The weights add up to one, so a grey keeps its value: 0.8 in all three channels has luma 0.8.
// The shares of mask tests rely on this to name thresholds directly.
float LumaRef(float r, float g, float b) {
    return r * 0.299f + g * 0.587f + b * 0.114f;
}

// The hashes in single precision, each up to the argument of its final fract (the hash is the fract of it).
float Hash11Argument(float p) {
    // For p = 10 the first line gives fract(1.031) = 0.031, the second 0.031 * 33.361 = 1.0342,
    // and the return value is 2 * 1.0342² = 2.139, so the hash itself is 0.139. With p below 1
    // after the first step, the argument stays below about 2 * 34.33² = 2357, which is the size
    // that sets the rounding error in HashTest.
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    return p * (p + p);
}

// Both the first and the third value start from px, so a two-component input fills three lanes.
// The result sits in a Vec4 with unused zeros because the hash functions share one signature,
// which lets HashCase hold them as plain function pointers.
Vec4 Hash21Arguments(float px, float py) {
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1031f), z = Fract(px * 0.1031f);
    const float d = x * (y + 33.33f) + y * (z + 33.33f) + z * (x + 33.33f);
    x += d;
    y += d;
    z += d;
    return {(x + y) * z, 0, 0, 0};
}

// Unlike the one-value hash above, the three lanes use slightly different factors, and the third
// again starts from px. The two outputs mix the same three lanes in different pairs, so a swapped
// swizzle in the shader shows up in at least one component.
Vec4 Hash22Arguments(float px, float py) {
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1030f), z = Fract(px * 0.0973f);
    const float d = x * (y + 33.33f) + y * (z + 33.33f) + z * (x + 33.33f);
    x += d;
    y += d;
    z += d;
    return {(x + y) * z, (x + z) * y, 0, 0};
}

// The sum pairs the lanes differently from the two-output version: x with y, y with x, and z with
// itself. The two lines look nearly the same, but copying one over the other would change the
// reference values.
Vec4 Hash32Arguments(float px, float py) {
    float x = Fract(px * 0.1031f), y = Fract(py * 0.1030f), z = Fract(px * 0.0973f);
    const float d = x * (y + 33.33f) + y * (x + 33.33f) + z * (z + 33.33f);
    x += d;
    y += d;
    z += d;
    return {(x + y) * z, (x + z) * y, (y + z) * x, 0};
}

// Blends the hashes of the four surrounding lattice corners, first along x and then along y, with
// smoothed weights. For px = 2.25 the cell is 2, the fraction 0.25 and the weight 0.0625 * 2.5 =
// 0.15625. Using floor rather than truncation keeps negative coordinates right: -0.25 lies in cell
// -1 at fraction 0.75. At whole coordinates both weights are zero and one corner hash remains.
float VnoiseRef(float px, float py) {
    const float ix = std::floor(px), iy = std::floor(py);
    const float fx = px - ix, fy = py - iy;
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    const auto corner = [](float x, float y) { return Fract(Hash21Arguments(x, y)[0]); };
    const float bottom = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * ux;
    const float top = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * ux;
    return bottom + (top - bottom) * uy;
}

// Adds five octaves whose amplitudes halve from 0.5. Between octaves the point is turned by half a
// radian, scaled by 2.03 and shifted by 11.7, so the lattices of successive octaves do not line
// up.
float Fbm2Ref(float px, float py) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    float sum = 0.0f, amplitude = 0.5f;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * VnoiseRef(px, py);
        // Both new coordinates need the old px and py, hence the two temporaries. Writing px
        // directly would feed the rotated value into the second line.
        const float x = (c * px - s * py) * 2.03f + 11.7f;
        const float y = (s * px + c * py) * 2.03f + 11.7f;
        px = x;
        py = y;
        amplitude *= 0.5f;
    }
    // The divisor is the sum of the weights, 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 = 0.96875,
    // which brings the sum back to the range of a single octave. Changing the number of octaves
    // means changing this number too.
    return sum / 0.96875f;
}

// A single non-finite component clears the whole pixel. Otherwise alpha is clamped first, and
// colour is clamped and then capped by that alpha: (0.9, 0.2, 0.1, 0.5) becomes (0.5, 0.2, 0.1,
// 0.5), and a negative alpha leaves zero everywhere.
Vec4 SafePMRef(const Vec4& c) {
    if (!Finite(c)) return {0, 0, 0, 0};
    const float a = Clamp01(c[3]);
    return {std::min(Clamp01(c[0]), a), std::min(Clamp01(c[1]), a), std::min(Clamp01(c[2]), a), a};
}

// A scope below one half covers the full frame and skips the source altogether. Otherwise the
// source is rounded to the nearest whole number: 0.4 gives 0 and uses alpha, 0.6 gives 1 and uses
// the luma key, 1.5 gives 2 and uses the whole picture.
float MaskAtRef(float scope, float maskSource, float lumaKey, const Vec4& input) {
    if (scope < 0.5f) return 1.0f;
    const int m = static_cast<int>(maskSource + 0.5f);
    if (m == 1) {
        // The two alpha tests differ exactly at 1e-4. There the colour is not divided and counts
        // as black, yet the last factor is still one. With a key of 0.02 the edges are -0.02 and
        // 0.06, so black gives t = 0.25 and a mask of 0.15625, while an alpha of 9e-5 gives zero.
        // Swapping > and >= would break the last two texels of kMaskInput.
        const float a = input[3];
        const float r = a > 1e-4f ? input[0] / a : 0.0f;
        const float g = a > 1e-4f ? input[1] / a : 0.0f;
        const float b = a > 1e-4f ? input[2] / a : 0.0f;
        return SmoothstepRef(lumaKey - 0.04f, lumaKey + 0.04f, LumaRef(r, g, b)) * (a >= 1e-4f ? 1.0f : 0.0f);
    }
    if (m == 2) return 1.0f;
    return input[3];
}

// ------------------------------------------------------------------------------------------ single values

// One library call on uniform inputs a and b. The tolerance is absolute plus relative to the expected value.
struct ValueCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores and
    // must not repeat within the table.
    const char* name;
    const char* expression;
    Vec4 a;
    Vec4 b;
    Vec4 expected;
    float absoluteTolerance = 1e-6f;  // float rounding of a few operations
    float relativeTolerance = 1e-6f;
    // This is the resolution the shader is told, not the size of the target, which stays 1 x 1.
    // Keeping them apart lets the table test 640 x 480, and even a height of zero, with a single
    // pixel.
    float resolutionX = 64.0f;
    float resolutionY = 64.0f;
};
// GoogleTest finds this function through the type of its argument and uses it when it prints the
// parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

// exp2/log2-based built-ins (pow, log, atan) are polynomial approximations on llvmpipe, good to ~1e-6
// relative; 1e-5 leaves room for other drivers' rounding.
constexpr float kTranscendental = 1e-5f;

// The expressions of the table, in terms of the uniform inputs a and b.
const char* const kSafePM = "safePM( a )";
// With equal edges of 0.3 the expected result is a step: 0.2999 gives 0, while 0.3 itself and 5
// give 1. With edges 0 and 1 the ordinary curve applies, so 0.25 gives 0.0625 * 2.5 = 0.15625.
const char* const kSmooth = "vec4( smoothstep( a.x, a.y, a.z ) )";
// The edges are floats and the value is a vector, which is a separate overload from the all-float
// and all-vector calls in its neighbours.
const char* const kSmoothFloatEdges = "smoothstep( a.x, a.y, b )";
const char* const kSmoothVectorEdges = "smoothstep( a, a, b )";
// Puts four situations in one call: rising edges, equal edges, descending edges and a wider range.
// The input (0.5, 0.4, 0.25, 1) must give (0.5, 1, 0.84375, 0.5), which shows that the guard
// decides per component and does not switch the whole vector.
const char* const kSmoothMixedEdges =
    "smoothstep( vec4( 0.0, 0.3, 1.0, 0.0 ), vec4( 1.0, 0.3, 0.0, 2.0 ), a )";
// The constant 7 fills the component that normalize does not produce, so the expected vector has a
// known value there. A zero or tiny vec3 is expected to become (0, 0, 1), whereas the vec2 and
// vec4 versions below are expected to give zero.
const char* const kNormalize3 = "vec4( normalize( a.xyz ), 7.0 )";
const char* const kNormalize2 = "vec4( normalize( a.xy ), 7.0, 7.0 )";
const char* const kNormalize4 = "normalize( a )";
const char* const kAtan = "vec4( atan( a.x, a.y ), atan( a.z ), 0.0, 0.0 )";
// The expected values fit a base raised to at least 1e-30: both 0 and -8 to the power 0.5 give
// 1e-15, and 0 to the power 0 gives 1. Those cases use an absolute tolerance of zero, since the
// usual 1e-6 would accept a plain 0 in place of 1e-15.
const char* const kPow = "vec4( pow( a.x, a.y ), pow( a.z, a.w ), 0.0, 0.0 )";
// Reaches the vec3 and the vec2 overload in one expression. The base -1 with exponent 2 becomes
// 1e-30 squared, which is 1e-60 and too small for a float, so 0 is expected there rather than 1.
const char* const kPowVectors = "vec4( pow( a.xyz, b.xyz ), pow( a.xy, b.xy ).y )";
const char* const kSqrt = "vec4( sqrt( a.x ), sqrt( a.yz ), sqrt( a.w ) )";
// Covers the float versions and, through the repeated swizzles, the vec3 and vec2 overloads. Zero
// and negative input are expected at the logarithm of 1e-30, which is -69.07755 for log and
// -99.65784 for log2, while log2(8) stays 3.
const char* const kLog = "vec4( log( a.x ), log2( a.y ), log( a.zzz ).x, log2( a.www ).y )";
// At 640 x 480 the four values are 4/3, 1/480, 0.5 * 4/3 = 2/3 and 1 / (4/3) = 0.75. With a height
// of zero the table expects what a height of one would give: an aspect of 640, a pixel size of 1,
// then 320 and 1/640.
const char* const kGeometry =
    "vec4( ASPECT(), PX(), toP( vec2( 0.5, 0.25 ) ).x, toUV( vec2( 1.0, 0.5 ) ).x )";
const char* const kRot2 = "vec4( rot2( a.x ) * a.yz, PI, TAU )";
const char* const kLuma = "vec4( luma( a.rgb ) )";
// The colour travels in a float uniform. 0xFF800A is below 2^24, so a float holds it exactly and
// int() gets back the same bits.
const char* const kHex = "vec4( hex( int( a.x ) ), 1.0 )";
// Four stops divide 0..1 into thirds. An input of 0.5 / 3 is halfway through the first third and
// gives half of the second stop, and 0.5 is halfway between the second and third stops. Inputs of
// -1 and 2 must stay on the end stops.
const char* const kGrad4 =
    "vec4( grad4( a.x, vec3( 0.0 ), vec3( 1, 0, 0 ), vec3( 0, 1, 0 ), vec3( 0, 0, 1 ) ), 0 )";
// Takes straight colour and returns it premultiplied, clamping before it multiplies: a red of 2 at
// alpha 0.5 gives 1 * 0.5 = 0.5, and a blue of -1 gives 0.
const char* const kOutPM = "outPM( a.rgb, a.a )";
// Both inputs are premultiplied. Red at alpha 0.5 over opaque green of 0.5 keeps its own 0.25 and
// lets half the green through, 0.25, while alpha adds up to 0.5 + 1 * 0.5 = 1.
const char* const kOver = "over( a, b )";
// Here a is straight colour with alpha, and b is a premultiplied overlay. A green of 0.25 at alpha
// 0.25 over a clear background comes back as a straight green of 1 at alpha 0.25. When both are
// clear the old colour must survive, because there is no alpha to divide by.
const char* const kHudOver = "hudOverTest( a, b )";

// clang-format off
const ValueCase kValueCases[] = {
    // safePM: the final guard of every effect.
    {"SafePMNaNGivesTransparentBlack", kSafePM, {2, 0.5f, kNaN, 1}, {}, {0, 0, 0, 0}},
    {"SafePMNaNAlphaGivesTransparentBlack", kSafePM, {0.1f, 0.1f, 0.1f, kNaN}, {}, {0, 0, 0, 0}},
    {"SafePMInfinityGivesTransparentBlack", kSafePM, {kInf, 0.1f, 0.1f, 1}, {}, {0, 0, 0, 0}},
    {"SafePMNegativeInfinityGivesTransparentBlack", kSafePM, {0.1f, 0.1f, 0.1f, -kInf}, {}, {0, 0, 0, 0}},
    {"SafePMColourAboveAlphaIsCut", kSafePM, {0.9f, 0.2f, 0.1f, 0.5f}, {}, {0.5f, 0.2f, 0.1f, 0.5f}},
    {"SafePMClampsToUnitRange", kSafePM, {3, -1, 0.5f, 2}, {}, {1, 0, 0.5f, 1}},
    {"SafePMNegativeAlphaIsClear", kSafePM, {0.2f, 0.2f, 0.2f, -0.5f}, {}, {0, 0, 0, 0}},
    {"SafePMKeepsValidColour", kSafePM, {0.25f, 0.5f, 0.125f, 0.75f}, {}, {0.25f, 0.5f, 0.125f, 0.75f}},

    // Guarded maths, reached through the rewrite of the plain names.
    {"SmoothstepEqualEdgesBelowIsZero", kSmooth, {0.3f, 0.3f, 0.2999f, 0}, {}, {0, 0, 0, 0}},
    {"SmoothstepEqualEdgesAtEdgeIsOne", kSmooth, {0.3f, 0.3f, 0.3f, 0}, {}, {1, 1, 1, 1}},
    {"SmoothstepEqualEdgesAboveIsOne", kSmooth, {0.3f, 0.3f, 5, 0}, {}, {1, 1, 1, 1}},
    {"SmoothstepEqualFloatEdgesOnVector", kSmoothFloatEdges, {0.3f, 0.3f, 0, 0}, {0.1f, 0.3f, 0.31f, -1},
     {0, 1, 1, 0}},
    {"SmoothstepEqualVectorEdges", kSmoothVectorEdges, {0.3f, 0.5f, 0.7f, 0}, {0.2f, 0.5f, 0.9f, -1},
     {0, 1, 1, 0}},
    {"SmoothstepPerComponentEdges", kSmoothMixedEdges, {0.5f, 0.4f, 0.25f, 1}, {}, {0.5f, 1, 0.84375f, 0.5f}},
    {"SmoothstepOrdinaryEdges", kSmooth, {0, 1, 0.25f, 0}, {}, {0.15625f, 0.15625f, 0.15625f, 0.15625f}},
    {"NormalizeZeroVec3FacesViewer", kNormalize3, {0, 0, 0, 0}, {}, {0, 0, 1, 7}},
    {"NormalizeTinyVec3FacesViewer", kNormalize3, {1e-25f, 0, 0, 0}, {}, {0, 0, 1, 7}},
    {"NormalizeVec3", kNormalize3, {3, 4, 0, 0}, {}, {0.6f, 0.8f, 0, 7}},
    {"NormalizeZeroVec2IsZero", kNormalize2, {0, 0, 0, 0}, {}, {0, 0, 7, 7}},
    {"NormalizeZeroVec4IsZero", kNormalize4, {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
    {"AtanOfOriginIsZero", kAtan, {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
    {"AtanQuadrants", kAtan, {1, -1, 1, 0}, {}, {0.75f * kPi, 0.25f * kPi, 0, 0}, kTranscendental,
     kTranscendental},
    {"PowOfZeroIsTiny", kPow, {0, 0.5f, 0, 0}, {}, {1e-15f, 1, 0, 0}, 0, kTranscendental},
    {"PowOfNegativeBase", kPow, {-8, 0.5f, 2, 10}, {}, {1e-15f, 1024, 0, 0}, 0, kTranscendental},
    {"PowVectorOverloads", kPowVectors, {0, -1, 4, 0}, {0.5f, 2, 0.5f, 0}, {1e-15f, 0, 2, 0}, 1e-30f,
     kTranscendental},
    {"SqrtOfNegativeIsZero", kSqrt, {-1, 4, -1e-4f, 0}, {}, {0, 2, 0, 0}},
    {"LogOfZeroIsFinite", kLog, {0, 0, -1, 8}, {}, {-69.07755f, -99.65784f, -69.07755f, 3}, 0,
     kTranscendental},

    // Geometry.
    {"ZeroHeightResolution", kGeometry, {}, {}, {640, 1, 320, 1.0f / 640}, 1e-6f, 1e-6f, 640, 0},
    {"Resolution640x480", kGeometry, {}, {}, {4.0f / 3, 1.0f / 480, 2.0f / 3, 0.75f}, 1e-6f, 1e-6f, 640, 480},
    {"Rot2TurnsCounterClockwise", kRot2, {0.5f * kPi, 1, 0, 0}, {}, {0, 1, kPi, 2 * kPi}, kTranscendental},

    // Colour.
    {"LumaWeights", kLuma, {0.2f, 0.4f, 0.6f, 0}, {}, {0.363f, 0.363f, 0.363f, 0.363f}},
    {"HexColour", kHex, {float(0xFF800A), 0, 0, 0}, {}, {1, 128.0f / 255, 10.0f / 255, 1}},
    {"Grad4BelowRangeIsFirstStop", kGrad4, {-1, 0, 0, 0}, {}, {0, 0, 0, 0}},
    {"Grad4FirstSegment", kGrad4, {0.5f / 3, 0, 0, 0}, {}, {0.5f, 0, 0, 0}},
    {"Grad4MiddleSegment", kGrad4, {0.5f, 0, 0, 0}, {}, {0.5f, 0.5f, 0, 0}},
    {"Grad4AboveRangeIsLastStop", kGrad4, {2, 0, 0, 0}, {}, {0, 0, 1, 0}},
    {"OutPMClampsColourAndAlpha", kOutPM, {2, 0.5f, -1, 0.5f}, {}, {0.5f, 0.25f, 0, 0.5f}},
    {"OutPMAlphaAboveOne", kOutPM, {0.5f, 0.5f, 0.5f, 3}, {}, {0.5f, 0.5f, 0.5f, 1}},
    {"Over", kOver, {0.25f, 0, 0, 0.5f}, {0, 0.5f, 0, 1}, {0.25f, 0.25f, 0, 1}},
    {"HudOverClearHudKeepsColour", kHudOver, {0.2f, 0.4f, 0.6f, 0.5f}, {0, 0, 0, 0},
     {0.2f, 0.4f, 0.6f, 0.5f}},
    {"HudOverOpaqueHudReplaces", kHudOver, {0.2f, 0.4f, 0.6f, 0.5f}, {0.1f, 0.2f, 0.3f, 1},
     {0.1f, 0.2f, 0.3f, 1}},
    {"HudOverHalfHud", kHudOver, {1, 0, 0, 1}, {0, 0.5f, 0, 0.5f}, {0.5f, 0.5f, 0, 1}},
    {"HudOverTransparentBackground", kHudOver, {1, 1, 1, 0}, {0, 0.25f, 0, 0.25f}, {0, 1, 0, 0.25f}},
    {"HudOverBothClearKeepsColour", kHudOver, {0.7f, 0.7f, 0.7f, 0}, {0, 0, 0, 0}, {0.7f, 0.7f, 0.7f, 0}},
};
// clang-format on

// One program for the whole table: the case's expression is chosen by testCase.
std::string ValueProgramBody() {
    // Collects the distinct expressions in order of first use, comparing their text. The position
    // in this list is the number the shader branches on, so ValueCaseIndex has to collect them in
    // the same way. A change to one loop without the other would pair cases with the wrong
    // expression.
    std::vector<std::string> expressions;
    for (const ValueCase& c : kValueCases)
        if (std::find(expressions.begin(), expressions.end(), c.expression) == expressions.end())
            expressions.push_back(c.expression);
    // hudOver changes its colour and alpha arguments in place, so a small wrapper is needed to use
    // it as an expression like the rest of the table.
    std::string body = R"(
uniform int testCase;
vec4 hudOverTest( vec4 a, vec4 b )
{
    vec3 col = a.rgb;
    float alpha = a.a;
    hudOver( col, alpha, b );
    return vec4( col, alpha );
}
vec4 evaluate( vec4 a, vec4 b )
{
)";
    for (size_t i = 0; i < expressions.size(); ++i)
        body += "    if( testCase == " + std::to_string(i) + " ) return " + expressions[i] + ";\n";
    // An index that matches no branch falls through to a value far from the expected results, so a
    // mismatch between the two lists fails loudly instead of looking like a zero.
    body +=
        "    return vec4( -12345.0 );\n}\nvoid main() { fragColor = evaluate( testValue, testValue2 ); }\n";
    return body;
}

// Returns the branch number that ValueProgramBody gave to this case's expression. The list is
// rebuilt on each call, which costs little for a table of this size.
int ValueCaseIndex(const ValueCase& wanted) {
    std::vector<std::string> expressions;
    for (const ValueCase& c : kValueCases)
        if (std::find(expressions.begin(), expressions.end(), c.expression) == expressions.end())
            expressions.push_back(c.expression);
    return static_cast<int>(std::find(expressions.begin(), expressions.end(), wanted.expression) -
                            expressions.begin());
}

class LibraryValueTest : public ShaderLibraryTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(LibraryValueTest, MatchesExpected) {
    const ValueCase& c = GetParam();
    // The body is the same string for every case, so the cache compiles it once and the cases
    // differ just in their uniforms.
    ffglex::ShaderProgram* program = Program(ValueProgramBody());
    ASSERT_NE(program, nullptr);
    DrawSetup setup;
    setup.uniforms = [&](ffglex::ShaderProgram& p) {
        p.Set("testCase", ValueCaseIndex(c));
        SetVec4(p, "testValue", c.a);
        SetVec4(p, "testValue2", c.b);
        // Replaces the 1 x 1 resolution that Draw has set by default. This works because the
        // callback runs after the defaults.
        p.Set("resolution", c.resolutionX, c.resolutionY);
    };
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), 1u);
    const Vec4& got = result[0];
    EXPECT_TRUE(Finite(got)) << Format(got);
    // The allowed error grows with the expected size. For log2 of zero, 1e-5 relative to 99.66
    // allows about 1e-3, while a component expected to be zero has the absolute part alone and
    // must match exactly if that is zero too.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], c.expected[i],
                    c.absoluteTolerance + c.relativeTolerance * std::fabs(c.expected[i]))
            << "component " << i << " of " << Format(got) << ", expected " << Format(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryValueTest, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) {
                             // The generated test name comes from the case, so a single one can be
                             // selected by a readable filter and a failure names its case instead
                             // of a number.
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------------------------------------ safePM over a
// grid

TEST_F(ShaderLibraryTest, SafePMOutputIsAlwaysValidPremultiplied) {
    constexpr int kSize = 64;
    // A fixed seed gives the same inputs on each run of the same build, so a failing texel can be
    // found again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 3.0f);
    const float specials[] = {kNaN, kInf, -kInf, 0.0f, 1.0f, 1e30f, -1e30f};
    std::vector<Vec4> inputs(kSize * kSize);
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (float& component : inputs[i]) component = value(random);
        // One texel in nine has one of its components replaced by a special value, 456 of the
        // 4096. The remaining texels stay finite, so the ordinary clamping is tested as well as
        // the branch for non-finite input.
        if (i % 9 == 0) inputs[i][random() % 4] = specials[random() % 7];
    }
    ffglex::ShaderProgram* program = Program("void main() { fragColor = safePM( testTexel() ); }\n");
    ASSERT_NE(program, nullptr);
    // The target and the input texture have the same size, and the shader fetches the texel at its
    // own pixel position. Input i therefore belongs to result i without further mapping.
    DrawSetup setup{kSize, kSize, {{"testInput", Texture(kSize, kSize, inputs)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), inputs.size());
    int failures = 0;
    // Stops after ten bad texels, because a broken formula would otherwise print thousands of
    // messages.
    for (size_t i = 0; i < inputs.size() && failures < 10; ++i) {
        const Vec4& got = result[i];
        // The limits are checked on their own as well as against the reference, so a mistake
        // shared by the shader and SafePMRef would still break the promise tested here. A NaN
        // fails these comparisons too.
        const bool valid = got[3] >= 0.0f && got[3] <= 1.0f && got[0] >= 0.0f && got[0] <= got[3] &&
                           got[1] >= 0.0f && got[1] <= got[3] && got[2] >= 0.0f && got[2] <= got[3];
        const bool exact = got == SafePMRef(inputs[i]);  // clamp and min are exact operations
        if (!valid || !exact) {
            ++failures;
            ADD_FAILURE() << "safePM" << Format(inputs[i]) << " = " << Format(got) << ", expected "
                          << Format(SafePMRef(inputs[i]));
        }
    }
}

// ------------------------------------------------------------------------------------------ hashes and noise

// Hash inputs: integer cell ids as effects use them, fractional coordinates and large values.
std::vector<Vec4> HashInputs(int size) {
    std::vector<Vec4> inputs(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Vec4& p = inputs[static_cast<size_t>(y * size + x)];
            // For a size of 64 the lower half holds whole cells, x from -32 to 31 and y from -16
            // to 15. The next quarter has fractional coordinates, and the last has large ones, x
            // from 1000 to 7111 and y from -2928 to -3843, so negative input occurs as well.
            if (y < size / 2)
                p = {float(x - size / 2), float(y - size / 4), 0, 0};
            else if (y < size * 3 / 4)
                p = {x * 0.731f - 20.3f, y * 13.37f + 0.25f * x, 0, 0};
            else
                p = {x * 97.0f + 1000.0f, -y * 61.0f, 0, 0};
        }
    }
    return inputs;
}

// Pairs a shader hash with its CPU counterpart. The function returns the values before the final
// fract, not the hashes, because HashTest derives its tolerance from their size. The component
// count says how many channels to compare; the others are padding.
struct HashCase {
    const char* name;
    const char* expression;  // of the input p, as vec4
    int components;
    Vec4 (*arguments)(float, float);
};
void PrintTo(const HashCase& c, std::ostream* out) {
    *out << c.name;
}

const HashCase kHashCases[] = {
    {"Hash11", "vec4( hash11( p.x ), 0.0, 0.0, 0.0 )", 1,
     [](float x, float) {
         // The one-value hash does not have the shared two-argument signature, so this lambda
         // adapts it and ignores y. It captures nothing, which is what lets it convert to a plain
         // function pointer.
         return Vec4{Hash11Argument(x), 0, 0, 0};
     }},
    {"Hash21", "vec4( hash21( p ), 0.0, 0.0, 0.0 )", 1, Hash21Arguments},
    {"Hash22", "vec4( hash22( p ), 0.0, 0.0 )", 2, Hash22Arguments},
    {"Hash32", "vec4( hash32( p ), 0.0 )", 3, Hash32Arguments},
};

class HashTest : public ShaderLibraryTest, public ::testing::WithParamInterface<HashCase> {};

TEST_P(HashTest, MatchesReferenceAndStaysInUnitInterval) {
    const HashCase& c = GetParam();
    constexpr int kSize = 64;
    const std::vector<Vec4> inputs = HashInputs(kSize);
    ffglex::ShaderProgram* program =
        Program(std::string("void main() { vec2 p = testTexel().xy; fragColor = ") + c.expression + "; }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{kSize, kSize, {{"testInput", Texture(kSize, kSize, inputs)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), inputs.size());

    // A hash amplifies rounding on purpose: its last fract takes an argument of up to a few thousand, so a
    // driver that fuses or reorders the dot product before it (llvmpipe does) moves the result by a few
    // ulps of that argument. The tolerance is 1e-6 relative to the argument (some 8 ulps, at most ~5e-3),
    // with 1e-6 absolute as a floor; a wrong formula or swizzle misses by about 0.3 on average.
    int failures = 0;
    double sumDifference = 0.0, maxDifference = 0.0;
    int compared = 0;
    for (size_t i = 0; i < inputs.size() && failures < 10; ++i) {
        const Vec4 arguments = c.arguments(inputs[i][0], inputs[i][1]);
        for (int k = 0; k < c.components; ++k) {
            const float got = result[i][k];
            const float expected = Fract(arguments[k]);
            // Values just below 1 and just above 0 are neighbours for a fract.
            const float difference = std::fabs(got - expected);
            // Takes the shorter way round the unit circle: 0.9999 against 0.0001 differs by 0.9998
            // directly but by 0.0002 across the wrap, and the smaller figure is the real rounding
            // error.
            const float wrapped = std::min(difference, 1.0f - difference);
            // An argument of 2000 allows an error of 0.002, while arguments up to 1 use the floor
            // of 1e-6.
            const float tolerance = std::max(1e-6f, 1e-6f * std::fabs(arguments[k]));
            sumDifference += wrapped;
            maxDifference = std::max(maxDifference, static_cast<double>(wrapped));
            ++compared;
            // Written as a negated range test so that a NaN counts as a failure as well. Exactly 1
            // is rejected too, since a fract has to stay below it.
            if (!(got >= 0.0f && got < 1.0f) || wrapped > tolerance) {
                ++failures;
                ADD_FAILURE() << c.name << "(" << inputs[i][0] << ", " << inputs[i][1] << ")[" << k
                              << "] = " << got << ", expected " << expected << " (fract of " << arguments[k]
                              << ")";
            }
        }
    }
    // The figures are printed just when something failed. They help to tell rounding, which shows
    // a small mean, from a wrong formula, whose mean is large.
    if (failures > 0)
        ADD_FAILURE() << "max difference " << maxDifference << ", mean "
                      << sumDifference / std::max(compared, 1);
}

INSTANTIATE_TEST_SUITE_P(Library, HashTest, ::testing::ValuesIn(kHashCases),
                         [](const ::testing::TestParamInfo<HashCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShaderLibraryTest, NoiseStaysInRangeAndIgnoresTime) {
    constexpr int kSize = 128;
    std::vector<Vec4> inputs(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            inputs[static_cast<size_t>(y * kSize + x)] = {x * 0.37f - 23.1f + y * 3.1f,
                                                          y * 0.29f - 11.7f - x * 7.3f, x * 0.11f + 0.5f, 0};
    ffglex::ShaderProgram* program = Program(R"(
void main()
{
    vec4 p = testTexel();
    fragColor = vec4( vnoise( p.xy ), fbm2( p.xy ), snoise( p.xyz ), fbm3( p.xyz ) );
}
)");
    ASSERT_NE(program, nullptr);
    const GLuint inputTexture = Texture(kSize, kSize, inputs);
    // Draws the same input at a given time by overriding the default of zero. The second draw at
    // the end is compared bit for bit with the first, which is reasonable because program and
    // input are the same and the values were found finite; a NaN would not equal itself.
    const auto draw = [&](float time) {
        DrawSetup setup{kSize, kSize, {{"testInput", inputTexture}}, [time](ffglex::ShaderProgram& p) {
                            p.Set("time", time);
                        }};
        return Draw(*program, setup);
    };
    const std::vector<Vec4> result = draw(0.0f);
    ASSERT_EQ(result.size(), inputs.size());

    // The extremes start beyond any plausible result, so the first texel replaces both in each of
    // the four channels.
    float minimum[4] = {1e9f, 1e9f, 1e9f, 1e9f}, maximum[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
    for (const Vec4& v : result) {
        ASSERT_TRUE(Finite(v)) << Format(v);
        for (int k = 0; k < 4; ++k) {
            minimum[k] = std::min(minimum[k], v[k]);
            maximum[k] = std::max(maximum[k], v[k]);
        }
    }
    // Value noise is a blend of corner hashes below one, and the fractal sum is divided by its
    // total weight, so both are held to the half-open unit interval. The limits further down ask
    // for enough spread as well, because a constant 0.5 would pass the range checks alone.
    EXPECT_GE(minimum[0], 0.0f) << "vnoise";
    EXPECT_LT(maximum[0], 1.0f) << "vnoise";
    EXPECT_GE(minimum[1], 0.0f) << "fbm2";
    EXPECT_LT(maximum[1], 1.0f) << "fbm2";
    // Simplex noise is scaled to about [-1, 1]; it must actually swing both ways.
    EXPECT_GE(minimum[2], -1.0f) << "snoise";
    EXPECT_LE(maximum[2], 1.0f) << "snoise";
    EXPECT_LT(minimum[2], -0.5f) << "snoise";
    EXPECT_GT(maximum[2], 0.5f) << "snoise";
    EXPECT_GE(minimum[3], 0.0f) << "fbm3";
    EXPECT_LE(maximum[3], 1.0f) << "fbm3";
    // Value noise that is not flat.
    EXPECT_LT(minimum[0], 0.2f);
    EXPECT_GT(maximum[0], 0.8f);

    // Per-cell values are stable from frame to frame: nothing depends on the clock.
    EXPECT_TRUE(draw(1000.5f) == result);
}

TEST_F(ShaderLibraryTest, ValueNoiseAndFbmMatchReference) {
    constexpr int kSize = 64;
    std::vector<Vec4> inputs(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            inputs[static_cast<size_t>(y * kSize + x)] = {x * 0.173f - 5.3f, y * 0.219f + 40.1f, 0, 0};
    ffglex::ShaderProgram* program = Program(
        "void main() { vec2 p = testTexel().xy; fragColor = vec4( vnoise( p ), fbm2( p ), 0.0, 0.0 ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{kSize, kSize, {{"testInput", Texture(kSize, kSize, inputs)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), inputs.size());
    // The corner hashes carry the hash tolerance (a few 1e-3 at worst, see HashTest) into the blend. Now and
    // then a corner hash lands on the other side of its fract's wrap (0.999 against 0.001) and that corner
    // differs completely, so up to 2 % of the points may miss; a wrong octave count, weight or normalisation
    // moves nearly all of them by more than 1e-2.
    constexpr float kTolerance = 1e-2f;
    int vnoiseMisses = 0, fbmMisses = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (std::fabs(result[i][0] - VnoiseRef(inputs[i][0], inputs[i][1])) > kTolerance) ++vnoiseMisses;
        if (std::fabs(result[i][1] - Fbm2Ref(inputs[i][0], inputs[i][1])) > kTolerance) ++fbmMisses;
    }
    // Two percent of 4096 points, rounded down by the integer division, allows 81 misses for each
    // of the two noises.
    const int allowed = static_cast<int>(inputs.size()) / 50;
    EXPECT_LE(vnoiseMisses, allowed) << "vnoise points off by more than " << kTolerance;
    EXPECT_LE(fbmMisses, allowed) << "fbm2 points off by more than " << kTolerance;
}

TEST_F(ShaderLibraryTest, ValueNoiseAtLatticePointsIsTheCornerHash) {
    constexpr int kSize = 32;
    std::vector<Vec4> inputs(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            inputs[static_cast<size_t>(y * kSize + x)] = {float(3 * x - 40), float(7 * y - 100), 0, 0};
    ffglex::ShaderProgram* program = Program(
        "void main() { vec2 p = testTexel().xy; fragColor = vec4( vnoise( p ), hash21( p ), 0.0, 0.0 ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{kSize, kSize, {{"testInput", Texture(kSize, kSize, inputs)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), inputs.size());
    // Exact equality is fair here, unlike in the comparison with the CPU, because both values come
    // from the same hash evaluated in the same program.
    for (size_t i = 0; i < result.size(); ++i)
        ASSERT_EQ(result[i][0], result[i][1]) << "at (" << inputs[i][0] << ", " << inputs[i][1] << ")";
}

// ------------------------------------------------------------------------------------------ input and mask

// Premultiplied input texels, one per output pixel of a 6 x 1 target.
const std::vector<Vec4> kMaskInput = {
    {0, 0, 0, 0},                  // transparent
    {0.8f, 0.8f, 0.8f, 1},         // bright, opaque
    {0.05f, 0.05f, 0.05f, 0.5f},   // straight luma 0.1, half transparent
    {0.06f, 0.06f, 0.06f, 0.5f},   // straight luma 0.12: the middle of the default key
    {9e-5f, 9e-5f, 9e-5f, 9e-5f},  // alpha below 1e-4: white as a straight colour, but no subject
    {1e-4f, 1e-4f, 1e-4f, 1e-4f},  // alpha exactly 1e-4: too thin to give a straight colour
};

struct MaskCase {
    const char* name;
    float scope;
    float maskSource;
    float lumaKey;
};
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.name;
}

// The settings just below and above the halves fix how the float parameters are rounded: a scope
// of 0.49 still means the full frame, a source of 0.4 counts as 0, 0.6 as 1 and 1.5 as 2. The
// full-frame rows repeat with several sources to show that the source has no influence there.
const MaskCase kMaskCases[] = {
    {"FullFrameIgnoresAlphaSource", 0, 0, 0.12f},
    {"FullFrameIgnoresLumaKeySource", 0, 1, 0.5f},
    {"FullFrameIgnoresWholePictureSource", 0, 2, 0.12f},
    {"ScopeBelowHalfIsFullFrame", 0.49f, 1, 0.12f},
    {"AlphaSourceGivesInputAlpha", 1, 0, 0.12f},
    {"MaskSourceBelowHalfIsAlpha", 1, 0.4f, 0.12f},
    {"LumaKey", 1, 1, 0.12f},
    {"LumaKeyLowThresholdStillNeedsAlpha", 1, 1, 0.02f},
    {"LumaKeyHighThreshold", 1, 1, 0.75f},
    {"MaskSource0_6CountsAsLumaKey", 1, 0.6f, 0.12f},
    {"MaskSource2IsWholePicture", 1, 2, 0.12f},
    {"MaskSource1_5IsWholePicture", 1, 1.5f, 0.12f},
};

class MaskAtTest : public ShaderLibraryTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskAtTest, FollowsScopeAndSource) {
    const MaskCase& c = GetParam();
    const int width = static_cast<int>(kMaskInput.size());
    // With six pixels over six texels, pixel i samples at (i + 0.5) / 6, the centre of texel i, so
    // result i can be compared with kMaskInput[i].
    ffglex::ShaderProgram* program = Program("void main() { fragColor = vec4( maskAt( testUV() ) ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{
        width, 1, {{"inputTexture", Texture(width, 1, kMaskInput)}}, [&](ffglex::ShaderProgram& p) {
            p.Set("Scope", c.scope);
            p.Set("Mask_Source", c.maskSource);
            p.Set("Luma_Key", c.lumaKey);
        }};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), kMaskInput.size());
    for (size_t i = 0; i < result.size(); ++i) {
        const float expected = MaskAtRef(c.scope, c.maskSource, c.lumaKey, kMaskInput[i]);
        EXPECT_NEAR(result[i][0], expected, 1e-5f)
            << "input " << Format(kMaskInput[i]);  // a smoothstep in float
        // An extra check that does not go through the reference. It applies to the transparent
        // texel and to the one with alpha 9e-5, whose straight colour is white and would pass the
        // key if alpha were not considered. Exactly zero is required, not just a small value.
        if (c.scope >= 0.5f && static_cast<int>(c.maskSource + 0.5f) == 1 && kMaskInput[i][3] < 1e-4f) {
            EXPECT_EQ(result[i][0], 0.0f) << "a luma key needs alpha";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Library, MaskAtTest, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShaderLibraryTest, StraightInputIsBlackWhereAlphaIsTooThin) {
    const int width = static_cast<int>(kMaskInput.size());
    ffglex::ShaderProgram* program =
        Program("void main() { fragColor = vec4( srcRGB( testUV() ), srcPM( testUV() ).a ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{width, 1, {{"inputTexture", Texture(width, 1, kMaskInput)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), kMaskInput.size());
    for (size_t i = 0; i < result.size(); ++i) {
        const Vec4& in = kMaskInput[i];
        const float a = in[3];
        // The comparison is strict, so an alpha of exactly 1e-4 belongs to the black side. Alpha
        // itself passes through unchanged in both branches.
        const Vec4 expected = a > 1e-4f ? Vec4{in[0] / a, in[1] / a, in[2] / a, a} : Vec4{0, 0, 0, a};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(result[i][k], expected[k], 1e-6f) << "input " << Format(in);
    }
    // These two indices are the thin-alpha texels at the end of kMaskInput, so reordering that
    // table means changing them. Here the results must match bit for bit, including the alpha.
    EXPECT_EQ(result[4], (Vec4{0, 0, 0, 9e-5f}));
    EXPECT_EQ(result[5], (Vec4{0, 0, 0, 1e-4f}));
}

TEST_F(ShaderLibraryTest, InputIsReadThroughMaxUVWithClampedUV) {
    // An 8-texel input of which the host uses the left half: uv runs over those four texels, and uv outside
    // 0..1 is clamped first.
    std::vector<Vec4> input;
    // Eighths are exact in a float, which allows the equality checks below. The value of a texel
    // also tells its index.
    for (int i = 0; i < 8; ++i) input.push_back({i / 8.0f, 0, 0, 1});
    ffglex::ShaderProgram* program = Program(R"(
void main()
{
    vec2 uv = testUV();
    fragColor = vec4( srcPM( uv ).r, srcPM( uv + vec2( 0.0, 3.0 ) ).r, srcPM( uv - vec2( 1.0, 0.0 ) ).r,
                      0.0 );
}
)");
    ASSERT_NE(program, nullptr);
    // With a maxUV of 0.5, pixel 3 has uv 0.875, which becomes 0.4375 and lands at 3.5 of 8
    // texels, the centre of texel 3. In the third channel uv minus 1 is negative, clamps to 0 and
    // reads texel 0 for all four pixels. Without the scale by maxUV the pixels would read texels
    // 1, 3, 5 and 7.
    DrawSetup setup{4, 1, {{"inputTexture", Texture(8, 1, input)}}, [](ffglex::ShaderProgram& p) {
                        p.Set("maxUV", 0.5f, 1.0f);
                    }};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(result[i][0], i / 8.0f);
        EXPECT_EQ(result[i][1], i / 8.0f);
        EXPECT_EQ(result[i][2], 0.0f);
    }
}

TEST_F(ShaderLibraryTest, FieldAndMemoryAccessors) {
    // physField: velocity (0.25, -0.5), displacement (0.01, 0.02); echo textures tell themselves apart.
    ffglex::ShaderProgram* program = Program(R"(
uniform int testWhich;
void main()
{
    vec2 uv = testUV();
    if( testWhich == 0 )
        fragColor = vec4( bodyVelP( uv ), inertiaP( uv ) );
    else
        fragColor = vec4( echoAt( 0, uv ).r, echoAt( 2, uv ).r, echoAt( 3, uv ).r, echoAt( 7, uv ).r );
}
)");
    ASSERT_NE(program, nullptr);
    // The target is 2 x 1, but the shader is told 200 x 100 to get an aspect of 2. The sampling
    // positions shift with that, which does no harm because the field is constant.
    DrawSetup physics{
        2, 1, {{"physField", Constant({0.25f, -0.5f, 0.01f, 0.02f})}}, [](ffglex::ShaderProgram& p) {
            p.Set("testWhich", 0);
            p.Set("resolution", 200.0f, 100.0f);  // ASPECT() 2
            p.Set("Inertia", 1.5f);
        }};
    const std::vector<Vec4> motion = Draw(*program, physics);
    ASSERT_EQ(motion.size(), 2u);
    // Horizontal values are also multiplied by the aspect. The velocity becomes 0.25 * 1.6 * 2 =
    // 0.8 and -0.5 * 1.6 = -0.8; the displacement is scaled by Inertia instead, 0.01 * 2 * 1.5 =
    // 0.03 and 0.02 * 1.5 = 0.03.
    const Vec4 expectedMotion = {0.25f * 1.6f * 2, -0.5f * 1.6f, 0.01f * 2 * 1.5f, 0.02f * 1.5f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(motion[0][k], expectedMotion[k], 1e-6f) << Format(motion[0]);

    // Four different reds let the result show which texture was read. Indices 0, 2, 3 and 7 are
    // asked for, and the last two must both give the 0.4 of echoTex3.
    DrawSetup echoes{2,
                     1,
                     {{"echoTex0", Constant({0.1f, 0, 0, 1})},
                      {"echoTex1", Constant({0.2f, 0, 0, 1})},
                      {"echoTex2", Constant({0.3f, 0, 0, 1})},
                      {"echoTex3", Constant({0.4f, 0, 0, 1})}},
                     [](ffglex::ShaderProgram& p) { p.Set("testWhich", 1); }};
    const std::vector<Vec4> echo = Draw(*program, echoes);
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_EQ(echo[0], (Vec4{0.1f, 0.3f, 0.4f, 0.4f})) << "any index past 2 reads the oldest echo";
}

TEST_F(ShaderLibraryTest, CellLookupTruncatesAndClamps) {
    // A 4 x 1 state texture; stateCell reads texel floor(p * 4) clamped to the texture, preAt filters.
    std::vector<Vec4> state;
    for (int i = 0; i < 4; ++i) state.push_back({float(i), 0, 0, 0});
    ffglex::ShaderProgram* program = Program(
        "void main() { vec4 p = testValue; fragColor = vec4( stateCell( p.xy ).r, stateCell( p.zw ).r, "
        "stateCell( vec2( -3.0 ) ).r, stateCell( vec2( 9.0 ) ).r ); }\n");
    ASSERT_NE(program, nullptr);
    // Linear filtering is chosen on purpose. At x = 0.49 a filtered read would sit at 1.96 - 0.5 =
    // 1.46 and blend texels 1 and 2, while the cell lookup must give exactly 1. Likewise 0.99
    // gives floor(3.96) = 3, and the coordinates -3 and 9 clamp to texels 0 and 3.
    DrawSetup setup{1, 1, {{"stateTex", Texture(4, 1, state, GL_LINEAR)}}, [](ffglex::ShaderProgram& p) {
                        p.Set("testValue", 0.49f, 0.5f, 0.99f, 0.5f);
                    }};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], (Vec4{1, 3, 0, 3}));
}

TEST_F(ShaderLibraryTest, FieldGradientPointsUpTheRampInUVUnits) {
    // Channel b rises with u and channel r with v, one unit per uv; linear filtering makes the field a
    // plane between texel centres.
    constexpr int kSize = 16;
    std::vector<Vec4> ramp;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) ramp.push_back({(y + 0.5f) / kSize, 0, (x + 0.5f) / kSize, 0.5f});
    // The second argument picks the channel. Channel 2 grows by one across u, so its gradient is
    // (1, 0), and channel 0 grows by one across v, which gives (0, 1). Using a different channel
    // for each direction catches swapped axes as well as a wrong channel.
    ffglex::ShaderProgram* program = Program(
        "void main() { vec2 uv = testUV(); fragColor = vec4( fieldGrad( uv, 2 ), fieldGrad( uv, 0 ) ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{kSize, kSize, {{"maskField", Texture(kSize, kSize, ramp, GL_LINEAR)}}, nullptr};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), ramp.size());
    // Away from the border, where the clamp flattens the field. llvmpipe filters with 8-bit weights, but at
    // texel centres plus 1.5 texels the weight is exactly a half.
    const Vec4& centre = result[8 * kSize + 8];
    EXPECT_NEAR(centre[0], 1.0f, 1e-4f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-4f);
    EXPECT_NEAR(centre[2], 0.0f, 1e-4f);
    EXPECT_NEAR(centre[3], 1.0f, 1e-4f);
}

// ------------------------------------------------------------------------------------------ volume helpers

constexpr int kFieldSize = 16;

// A round subject: mask inside radius 0.3, soft blur to 0.36, wide blur to 0.42, luma varying everywhere.
std::vector<Vec4> DiscField() {
    // Both blurred channels cross one half at the outline: (0.36 - 0.3) / 0.12 and (0.42 - 0.3) /
    // 0.24 are both 0.5. The soft one is full inside radius 0.24 and the wide one inside 0.18. The
    // luma in the last channel varies between 0.2 and 0.8 and ignores the disc, so relief that
    // comes from brightness has something to work on.
    std::vector<Vec4> field;
    for (int y = 0; y < kFieldSize; ++y) {
        for (int x = 0; x < kFieldSize; ++x) {
            const float u = (x + 0.5f) / kFieldSize, v = (y + 0.5f) / kFieldSize;
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            field.push_back({d < 0.3f ? 1.0f : 0.0f, Clamp01((0.36f - d) / 0.12f),
                             Clamp01((0.42f - d) / 0.24f), 0.5f + 0.3f * std::sin(17.0f * u + 9.0f * v)});
        }
    }
    return field;
}

// The flat field is inside the subject everywhere and has no slopes, the empty one has no subject
// at all, and the disc has both an inside and an outline.
enum class FieldKind { FlatInside, Empty, Disc };

struct VolumeCase {
    const char* name;
    FieldKind field;
    float lumaConstant;  // a of the flat field
    Vec4 colour;
    float amount;
};
void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row gives a reason for the lighting to do nothing: no slopes, no subject, or no strength.
// The disc is used for the strength rows because it would be lit visibly at full amount, as the
// next test shows, so an ignored amount could not go unnoticed. The amount 0.001 itself still
// counts as off.
const VolumeCase kVolumeCases[] = {
    {"FlatFieldLeavesColour", FieldKind::FlatInside, 0.3f, {0.8f, 0.3f, 0.1f, 0}, 1.0f},
    {"FlatFieldAnyLumaLeavesColour", FieldKind::FlatInside, 0.9f, {0.2f, 0.9f, 0.5f, 0}, 0.5f},
    {"OutsideTheSubjectLeavesColour", FieldKind::Empty, 0.0f, {0.8f, 0.3f, 0.1f, 0}, 1.0f},
    {"ZeroAmountLeavesColour", FieldKind::Disc, 0.0f, {0.8f, 0.3f, 0.1f, 0}, 0.0f},
    {"AmountAtThresholdLeavesColour", FieldKind::Disc, 0.0f, {0.8f, 0.3f, 0.1f, 0}, 0.001f},
    {"NegativeAmountLeavesColour", FieldKind::Disc, 0.0f, {0.8f, 0.3f, 0.1f, 0}, -1.0f},
};

class Vol3DTest : public ShaderLibraryTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Vol3DTest, LeavesColourUnchanged) {
    const VolumeCase& c = GetParam();
    std::vector<Vec4> field;
    if (c.field == FieldKind::Disc)
        field = DiscField();
    else
        field.assign(kFieldSize * kFieldSize,
                     c.field == FieldKind::FlatInside ? Vec4{1, 1, 1, c.lumaConstant} : Vec4{0, 0, 0, 0});
    ffglex::ShaderProgram* program =
        Program("void main() { fragColor = vec4( vol3D( testValue.rgb, testUV(), testValue2.x ), 1.0 ); }\n");
    ASSERT_NE(program, nullptr);
    DrawSetup setup{kFieldSize,
                    kFieldSize,
                    {{"maskField", Texture(kFieldSize, kFieldSize, field, GL_LINEAR)}},
                    [&](ffglex::ShaderProgram& p) {
                        SetVec4(p, "testValue", c.colour);
                        p.Set("testValue2", c.amount, 0.0f, 0.0f, 0.0f);
                    }};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), field.size());
    // A flat field lights with exactly the flat response, up to the rounding of dividing it by itself.
    double maxDifference = 0.0;
    for (const Vec4& got : result)
        for (int k = 0; k < 3; ++k)
            maxDifference = std::max(maxDifference, double(std::fabs(got[k] - c.colour[k])));
    EXPECT_LE(maxDifference, 1e-5) << "max difference from the colour";
}

INSTANTIATE_TEST_SUITE_P(Library, Vol3DTest, ::testing::ValuesIn(kVolumeCases),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ShaderLibraryTest, Vol3DLightsTheSubjectAndNothingOutside) {
    const std::vector<Vec4> field = DiscField();
    ffglex::ShaderProgram* program =
        Program("void main() { fragColor = vec4( vol3D( testValue.rgb, testUV(), 1.0 ), 1.0 ); }\n");
    ASSERT_NE(program, nullptr);
    const Vec4 colour = {0.5f, 0.4f, 0.3f, 0};
    DrawSetup setup{kFieldSize,
                    kFieldSize,
                    {{"maskField", Texture(kFieldSize, kFieldSize, field, GL_LINEAR)}},
                    [&](ffglex::ShaderProgram& p) { SetVec4(p, "testValue", colour); }};
    const std::vector<Vec4> result = Draw(*program, setup);
    ASSERT_EQ(result.size(), field.size());
    double maxInside = 0.0;
    for (size_t i = 0; i < field.size(); ++i) {
        ASSERT_TRUE(Finite(result[i]));
        // Combines the hard mask with half of the soft blur. At radius 0.33 the mask is 0 and the
        // blur 0.25, so the weight is 0.125 and the pixel belongs to the lit side. The weight
        // falls below 0.02 from a radius of about 0.355, and from there the colour must come back
        // bit for bit. Target and field have the same size, so texel i describes pixel i.
        const float weight = field[i][0] + 0.5f * field[i][1];
        double difference = 0.0;
        for (int k = 0; k < 3; ++k)
            difference = std::max(difference, double(std::fabs(result[i][k] - colour[k])));
        if (weight < 0.02f)
            EXPECT_EQ(difference, 0.0) << "outside the subject at texel " << i;
        else
            maxInside = std::max(maxInside, difference);
    }
    EXPECT_GT(maxInside, 0.05) << "the relief should light the subject";
}

TEST_F(ShaderLibraryTest, Vol3DPMKeepsAlphaAndClearPixels) {
    ffglex::ShaderProgram* program =
        Program("void main() { fragColor = vol3DPM( testValue, testUV(), testValue2.x ); }\n");
    ASSERT_NE(program, nullptr);
    // A field without slopes must return the colour within rounding. The disc below lights the
    // colour, so there the alpha alone is comparable.
    const GLuint flat =
        Texture(kFieldSize, kFieldSize, std::vector<Vec4>(kFieldSize * kFieldSize, {1, 1, 1, 0.4f}));
    const GLuint disc = Texture(kFieldSize, kFieldSize, DiscField(), GL_LINEAR);
    const auto draw = [&](GLuint field, const Vec4& pm) {
        DrawSetup setup{kFieldSize, kFieldSize, {{"maskField", field}}, [&](ffglex::ShaderProgram& p) {
                            SetVec4(p, "testValue", pm);
                            p.Set("testValue2", 1.0f, 0.0f, 0.0f, 0.0f);
                        }};
        return Draw(*program, setup);
    };
    const Vec4 pm = {0.4f, 0.2f, 0.1f, 0.5f};
    for (const Vec4& got : draw(flat, pm))
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(got[k], pm[k], 1e-5f) << Format(got);
    for (const Vec4& got : draw(disc, pm)) ASSERT_EQ(got[3], pm[3]) << Format(got);
    // Colour without alpha is not valid premultiplied input, and the function must turn it into
    // full transparency instead of lighting it.
    for (const Vec4& got : draw(disc, {0.3f, 0.3f, 0.3f, 0})) ASSERT_EQ(got, (Vec4{0, 0, 0, 0}));
}

// make3DPM over the round subject at four times the field resolution, over an opaque input picture.
struct ConversionCase {
    const char* name;
    Vec4 effect;
    float studio3D;  // relief, edge and shadow as the wrapper derives them
};
void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs from opaque to fully clear effects and from full to very weak strengths. White at full
// strength is the row where highlights are most likely to push colour above alpha, and the clear
// row leaves just what the conversion adds by itself.
const ConversionCase kConversionCases[] = {
    {"OpaqueRedFull", {1, 0, 0, 1}, 1.0f},         {"OpaqueWhiteFull", {1, 1, 1, 1}, 1.0f},
    {"OpaqueBlackFull", {0, 0, 0, 1}, 1.0f},       {"HalfTransparentHalf", {0.1f, 0.3f, 0.45f, 0.5f}, 0.5f},
    {"TransparentEffectFull", {0, 0, 0, 0}, 1.0f}, {"FaintEffectWeak", {0.01f, 0.02f, 0.0f, 0.1f}, 0.05f},
};

constexpr int kPictureSize = 64;

std::vector<Vec4> InputPicture() {
    std::vector<Vec4> picture;
    // An opaque picture with red rising to the right and green falling from 0.9 at the bottom to
    // about 0.11 at the top. Alpha is 1 everywhere, so the mask taken from the input covers the
    // frame and the texels are valid premultiplied colour.
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
            picture.push_back({x / float(kPictureSize), 0.9f - 0.8f * y / kPictureSize, 0.5f, 1.0f});
    return picture;
}

class Make3DPMTest : public ShaderLibraryTest {
protected:
    // Runs make3DPM over the whole frame with one constant effect colour. Physics supplies
    // velocity in its first two components and displacement in the last two. The result is empty
    // when the program does not compile, so callers check its size first. Textures are made anew
    // on each call and deleted together when the test ends.
    std::vector<Vec4> Convert(const Vec4& effect, float relief, float edge, float shadow,
                              const Vec4& physics) {
        ffglex::ShaderProgram* program = Program(
            "void main() { fragColor = make3DPM( testValue, testUV(), testValue2.x, testValue2.y, "
            "testValue2.z ); }\n");
        if (program == nullptr) return {};
        DrawSetup setup{kPictureSize,
                        kPictureSize,
                        {{"maskField", Texture(kFieldSize, kFieldSize, DiscField(), GL_LINEAR)},
                         {"inputTexture", Texture(kPictureSize, kPictureSize, InputPicture())},
                         {"physField", Constant(physics)}},
                        [&](ffglex::ShaderProgram& p) {
                            SetVec4(p, "testValue", effect);
                            p.Set("testValue2", relief, edge, shadow, 0.0f);
                            p.Set("time", 3.25f);
                        }};
        return Draw(*program, setup);
    }
};

class Make3DPMValidityTest : public Make3DPMTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Make3DPMValidityTest, GivesValidPremultipliedColour) {
    const ConversionCase& c = GetParam();
    // One number scales the three strengths together, so 1 gives relief 0.9, edge 0.6 and shadow
    // 0.7, and the weak case of 0.05 gives 0.045, 0.03 and 0.035. A non-zero velocity is passed so
    // that the moving light takes part too.
    const std::vector<Vec4> result =
        Convert(c.effect, 0.9f * c.studio3D, 0.6f * c.studio3D, 0.7f * c.studio3D, {0.2f, -0.1f, 0, 0});
    ASSERT_EQ(result.size(), size_t(kPictureSize * kPictureSize));
    int failures = 0;
    for (size_t i = 0; i < result.size() && failures < 10; ++i) {
        const Vec4& v = result[i];
        // No tolerance is allowed: colour above alpha by a single rounding step already counts as
        // a failure, since a premultiplied pixel must satisfy this exactly.
        const bool valid = Finite(v) && v[3] >= 0.0f && v[3] <= 1.0f && v[0] >= 0.0f && v[1] >= 0.0f &&
                           v[2] >= 0.0f && v[0] <= v[3] && v[1] <= v[3] && v[2] <= v[3];
        if (!valid) {
            ++failures;
            ADD_FAILURE() << "pixel (" << i % kPictureSize << ", " << i / kPictureSize << ") = " << Format(v);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Library, Make3DPMValidityTest, ::testing::ValuesIn(kConversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                             return std::string(info.param.name);
                         });

// With relief, edge and shadow at zero the conversion must hand back its input, even while the
// body is moving. The half-transparent colour would show an accidental division or multiplication
// by alpha.
TEST_F(Make3DPMTest, ZeroStrengthsReturnTheEffect) {
    const Vec4 effect = {0.1f, 0.3f, 0.45f, 0.5f};
    const std::vector<Vec4> result = Convert(effect, 0.0f, 0.0f, 0.0f, {0.2f, -0.1f, 0, 0});
    ASSERT_EQ(result.size(), size_t(kPictureSize * kPictureSize));
    for (const Vec4& v : result)
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(v[k], effect[k], 1e-6f) << Format(v);
}

float AlphaAt(const std::vector<Vec4>& picture, float u, float v) {
    // Converts uv to a pixel index and expects u and v not to be negative. The minimum catches u =
    // 1, which would give 64, one past the last column. An input of 0.5 gives pixel 32.
    const int x = std::min(kPictureSize - 1, static_cast<int>(u * kPictureSize));
    const int y = std::min(kPictureSize - 1, static_cast<int>(v * kPictureSize));
    return picture[static_cast<size_t>(y * kPictureSize + x)][3];
}

TEST_F(Make3DPMTest, ClearEffectStillGetsTubeAndShadow) {
    // The tube alone: centred on the outline, nothing deep inside or far outside.
    const std::vector<Vec4> tube = Convert({0, 0, 0, 0}, 0.9f, 0.6f, 0.0f, {0, 0, 0, 0});
    ASSERT_EQ(tube.size(), size_t(kPictureSize * kPictureSize));
    // Samples 16 directions, 0.3927 being about a sixteenth of a full turn, slightly inside the
    // outline at radius 0.3. Taking the maximum asks for a solid tube somewhere on the ring, so
    // the coarse field does not have to give the same alpha in each direction.
    float ring = 0.0f;
    for (int k = 0; k < 16; ++k) {
        const float angle = k * 0.3927f;
        ring =
            std::max(ring, AlphaAt(tube, 0.5f + 0.283f * std::cos(angle), 0.5f + 0.283f * std::sin(angle)));
    }
    EXPECT_GT(ring, 0.5f) << "the tube along the outline";
    EXPECT_EQ(AlphaAt(tube, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(AlphaAt(tube, 0.02f, 0.98f), 0.0f);

    // The shadow alone: cast down and to the right of the subject.
    const std::vector<Vec4> shadow = Convert({0, 0, 0, 0}, 0.9f, 0.0f, 0.7f, {0, 0, 0, 0});
    ASSERT_EQ(shadow.size(), size_t(kPictureSize * kPictureSize));
    // Both points lie 0.26 * 1.414 = 0.368 from the centre, outside the outline and its soft blur,
    // and mirror each other. Rows count from the bottom, so a smaller v is further down. The
    // difference between the two proves a direction, which a plain halo around the subject would
    // not have.
    const float downRight = AlphaAt(shadow, 0.5f + 0.26f, 0.5f - 0.26f);
    const float upLeft = AlphaAt(shadow, 0.5f - 0.26f, 0.5f + 0.26f);
    EXPECT_GT(downRight, 0.05f);
    EXPECT_GT(downRight, upLeft + 0.05f);
    EXPECT_EQ(AlphaAt(shadow, 0.02f, 0.98f), 0.0f);
    for (const Vec4& v : shadow)
        ASSERT_TRUE(v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) << "a shadow is black";
}

TEST_F(Make3DPMTest, KeyLightFollowsBodyVelocity) {
    const Vec4 effect = {0.6f, 0.5f, 0.4f, 1.0f};
    // Edge and shadow are off in both pictures, so a difference can come from the lit relief
    // alone. If both conversions came back empty, the sizes would agree but the final check would
    // still fail, because the difference stays zero.
    const std::vector<Vec4> still = Convert(effect, 0.9f, 0.0f, 0.0f, {0, 0, 0, 0});
    const std::vector<Vec4> moving = Convert(effect, 0.9f, 0.0f, 0.0f, {0.8f, -0.5f, 0, 0});
    ASSERT_EQ(still.size(), moving.size());
    double maxDifference = 0.0;
    for (size_t i = 0; i < still.size(); ++i)
        for (int k = 0; k < 3; ++k)
            maxDifference = std::max(maxDifference, double(std::fabs(still[i][k] - moving[i][k])));
    EXPECT_GT(maxDifference, 0.01);
}

TEST_F(ShaderLibraryTest, RimTubeOfNoWidthIsNothing) {
    ffglex::ShaderProgram* program = Program(
        "void main() { fragColor = rimTube3( testUV(), testValue.x, vec3( 0.3 ), vec3( 1.2 ), vec3( 1.0 ), "
        "0.9, "
        "0.35, 0.55 ); }\n");
    ASSERT_NE(program, nullptr);
    const GLuint field = Texture(kFieldSize, kFieldSize, DiscField(), GL_LINEAR);
    // The first three widths must give nothing at all, including the threshold 0.001 and a
    // negative one. The width of 0.6 is the counter-check: without it, a function that returned
    // zero for everything would pass.
    for (float width : {0.001f, 0.0f, -0.5f, 0.6f}) {
        DrawSetup setup{
            kPictureSize, kPictureSize, {{"maskField", field}}, [width](ffglex::ShaderProgram& p) {
                p.Set("testValue", width, 0.0f, 0.0f, 0.0f);
            }};
        const std::vector<Vec4> result = Draw(*program, setup);
        ASSERT_EQ(result.size(), size_t(kPictureSize * kPictureSize));
        float maxAlpha = 0.0f;
        for (const Vec4& v : result) {
            ASSERT_TRUE(Finite(v) && v[3] >= 0.0f && v[3] <= 1.0f) << Format(v);
            maxAlpha = std::max(maxAlpha, v[3]);
            if (width <= 0.001f) {
                ASSERT_EQ(v, (Vec4{0, 0, 0, 0})) << "width " << width;
            }
        }
        if (width > 0.001f) {
            EXPECT_GT(maxAlpha, 0.5f) << "a tube of width " << width;
        }
    }
}

// ------------------------------------------------------------------------------------------ brand kit

TEST_F(ShaderLibraryTest, BrandInkOnlyForValidLinesInsideTheirBox) {
    struct InkCase {
        int line;
        float qx, qy;
        float expected;
    };
    // Two lines of solid ink, each 4 line heights wide.
    const InkCase cases[] = {
        {0, 1.0f, 0.5f, 1}, {1, 3.9f, 0.5f, 1},  {2, 1.0f, 0.5f, 0}, {-1, 1.0f, 0.5f, 0},
        {0, 4.5f, 0.5f, 0}, {0, -0.1f, 0.5f, 0}, {0, 1.0f, 1.5f, 0}, {0, 1.0f, -0.5f, 0},
    };
    ffglex::ShaderProgram* program = Program(
        "void main() { fragColor = vec4( brandInk( int( testValue.x ), testValue.yz ), brandW( int( "
        "testValue.x ) ), "
        "0.0, 0.0 ); }\n");
    ASSERT_NE(program, nullptr);
    // Solid ink everywhere means that a zero in the result comes from the tests on line number and
    // box, not from an empty spot in the texture.
    const GLuint ink = Texture(4, 4, std::vector<Vec4>(16, {1, 1, 1, 1}));
    for (const InkCase& c : cases) {
        DrawSetup setup{1, 1, {{"brandTex", ink}}, [&](ffglex::ShaderProgram& p) {
                            p.Set("brandLines", 2);
                            p.Set("brandRow[0]", 1.0f, 1.0f, 0.5f, 4.0f);
                            p.Set("brandRow[1]", 1.0f, 0.5f, 0.0f, 4.0f);
                            p.Set("brandRow[2]", 1.0f, 0.5f, 0.0f, 4.0f);  // set, but past brandLines
                            p.Set("testValue", float(c.line), c.qx, c.qy, 0.0f);
                        }};
        const std::vector<Vec4> result = Draw(*program, setup);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0][0], c.expected) << "line " << c.line << " at (" << c.qx << ", " << c.qy << ")";
        // The width follows the same rule as the ink, so a line that does not exist has no width.
        // It depends on the line alone and stays 4 even when the point lies outside the box.
        EXPECT_EQ(result[0][1], c.line == 0 || c.line == 1 ? 4.0f : 0.0f) << "width of line " << c.line;
    }
}

TEST_F(ShaderLibraryTest, BrandScreenShrinksAWideLogoIntoTheBottomRightCorner) {
    constexpr int kWidth = 400, kHeight = 200;  // ASPECT() 2
    ffglex::ShaderProgram* program =
        Program("void main() { fragColor = brandScreen( testValue, testUV() ); }\n");
    ASSERT_NE(program, nullptr);
    const GLuint logo = Texture(2, 2, std::vector<Vec4>(4, {1, 1, 1, 1}));
    const Vec4 under = {0.1f, 0.2f, 0.3f, 0.5f};
    // Varies the two values that decide whether the logo appears on screen: whether one is loaded,
    // and where it is placed. Zero for the first, or 1 for the second, must leave the colour below
    // untouched to the last bit.
    const auto draw = [&](float loaded, float placement) {
        DrawSetup setup{kWidth, kHeight, {{"brandLogo", logo}}, [&](ffglex::ShaderProgram& p) {
                            SetVec4(p, "testValue", under);
                            p.Set("brandLogoInfo", loaded, 20.0f, placement,
                                  1.0f);  // 20 times wider than high
                            p.Set("brandLogoPos", 0.0f, 0.0f, 1.0f, 1.0f);
                        }};
        return Draw(*program, setup);
    };
    for (const Vec4& v : draw(0.0f, 5.0f)) ASSERT_EQ(v, under) << "no logo loaded";
    for (const Vec4& v : draw(1.0f, 1.0f)) ASSERT_EQ(v, under) << "placed beside the text, not on screen";

    // h = 0.16, w = 3.2 > 0.92 * 2: shrunk to w = 1.84, h = 0.092, at (2 - 0.045 - 1.84, 0.045) in P space.
    const std::vector<Vec4> result = draw(1.0f, 5.0f);
    ASSERT_EQ(result.size(), size_t(kWidth * kHeight));
    // In pixels of 1/200 the box runs from 23 to 391 across and from 9 to 27.4 up. The height
    // follows from the reduced width, 1.84 / 20 = 0.092, so the logo keeps its proportions when it
    // is shrunk.
    const float left = 2.0f - 0.045f - 1.84f, right = 2.0f - 0.045f, bottom = 0.045f, top = 0.045f + 0.092f;
    const float pixel = 1.0f / kHeight;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = (x + 0.5f) * pixel, py = (y + 0.5f) * pixel;
            // A band one pixel wide on either side of the border belongs to neither group, because
            // a smoothed edge may take intermediate values there. Inside, alpha alone is checked:
            // the background has 0.5, so a value of 1 shows that the opaque logo covers it.
            const bool inside =
                px > left + pixel && px < right - pixel && py > bottom + pixel && py < top - pixel;
            const bool outside =
                px < left - pixel || px > right + pixel || py < bottom - pixel || py > top + pixel;
            const Vec4& v = result[static_cast<size_t>(y * kWidth + x)];
            if (inside) {
                ASSERT_NEAR(v[3], 1.0f, 1e-6f) << "logo at (" << x << ", " << y << ")";
            }
            if (outside) {
                ASSERT_EQ(v, under) << "no logo at (" << x << ", " << y << ")";
            }
        }
    }
}

// ------------------------------------------------------------------------------------------ reference
// compiler

// Mesa accepts some texts that stricter compilers reject; glslang is the reference front end.
struct ValidatorCase {
    const char* name;
    bool brand;
};
void PrintTo(const ValidatorCase& c, std::ostream* out) {
    *out << c.name;
}

const ValidatorCase kValidatorCases[] = {{"MainProgram", false}, {"MainProgramWithBrand", true}};

// A stand-alone effect body that calls many library functions and uses the plug-in's parameters
// Mix and Volume_3D. It is compiled but not drawn, so its picture does not matter; the motionAt
// term is multiplied by zero and is there to have the call type-checked.
const char* const kEffectBody = R"(void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 col = srcPM( uv );
    float m = maskAt( uv ) * field( uv ).r;
    vec3 c = grad4( fbm2( toP( uv ) * 8.0 + time ), hex( 0x101020 ), vec3( 0.2, 0.1, 0.6 ),
                    vec3( 0.9, 0.4, 0.1 ), vec3( 1.0 ) ) * ( 0.5 + 0.5 * fbm3( vec3( uv * 4.0, time ) ) );
    vec3 lit = vol3D( c, uv, Volume_3D ) + vec3( hash32( floor( uv * 64.0 ) ).x * 0.01 );
    fragColor = safePM( over( outPM( lit, m * Mix ), col * ( 1.0 - Mix ) ) + motionAt( uv ) * 0.0 );
}
)";

class ValidatorTest : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(ValidatorTest, AssembledProgramCompilesInGlslang) {
    // The path comes from the build as a macro. The test is skipped rather than failed when the
    // tool cannot be opened, so machines without it can still run the rest.
    const std::string validator = FX_GLSLANG_VALIDATOR;
    if (validator.empty() || !std::ifstream(validator).good())
        GTEST_SKIP() << "glslangValidator is not installed";

    fx::AssemblySwitches switches;
    switches.genericInertia = true;
    switches.make3D = true;
    switches.motionReveal = true;
    switches.brand = GetParam().brand;
    // Goes through the real assembly instead of kSwitchBlock, so the block written by
    // AssembleMainText is checked by the reference compiler too, once with the brand part and once
    // without.
    const std::string text = HeaderAndParameters() + fx::AssembleMainText(kEffectBody, switches);

    // The validator takes the shader stage from the extension, so .frag is required. The case name
    // in the file name keeps the two variants from overwriting each other, and the file stays
    // behind for inspection.
    const std::string path = std::string(FX_TEST_OUTPUT_DIR) + "/ShaderLibrary_" + GetParam().name + ".frag";
    {
        // The inner block closes the stream before the validator starts. Without it, the end of
        // the text could still sit in the buffer and the validator would read a truncated program.
        std::ofstream file(path);
        file << text;
        ASSERT_TRUE(file.good()) << "cannot write " << path;
    }
    // The quotes allow spaces in both paths, and the error stream is merged into the output so
    // that the failure message contains whatever the tool printed.
    const std::string command = "\"" + validator + "\" \"" + path + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // The output has been read to its end by now, so the child cannot hang on a full pipe while
    // this waits for it. A status of zero means that it exited normally with code zero.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Library, ValidatorTest, ::testing::ValuesIn(kValidatorCases),
                         [](const ::testing::TestParamInfo<ValidatorCase>& info) {
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------------------------------------ compile messages

// A mistake in the effect's text is reported at its own file and line, not at a line of the assembly.
struct MistakeCase {
    const char* name;
    const char* mistake;  // a line put in front of the effect's main()
};

// One mistake stops the parser and the other is found when names are resolved. Both must be
// reported at the right place.
const MistakeCase kMistakeCases[] = {
    {"Syntax", "float broken = ;"},
    {"UndeclaredName", "float broken = notDeclaredAnywhere;"},
};

class CompileMessageTest : public ::testing::TestWithParam<MistakeCase> {
protected:
    // This fixture does not derive from ShaderLibraryTest, so it asks for the context itself and
    // makes no check for leftover GL errors.
    void SetUp() override { fxtest::SharedContext(); }
};

TEST_P(CompileMessageTest, NamesTheEffectFileAndLine) {
    std::string source = fx::shaders::kSpotwhirlFS;
    const size_t mainAt = source.find("void main()");
    ASSERT_NE(mainAt, std::string::npos);
    // The mistake is inserted right at this position, so main() has to begin its line. Otherwise
    // the inserted text would join the end of other code and the line number computed next would
    // describe something else.
    ASSERT_TRUE(mainAt == 0 || source[mainAt - 1] == '\n');
    const auto line =
        1 + std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(mainAt), '\n');
    source.insert(mainAt, std::string(GetParam().mistake) + "\n");

    fx::AssemblySwitches switches;
    switches.genericInertia = true;
    switches.make3D = true;
    switches.motionReveal = true;
    const std::string text =
        HeaderAndParameters() + fx::AssembleMainText(source, switches, fx::shaders::kSpotwhirlFSFile);
    // A local program rather than one from the cache, because the compilation has to run inside
    // the capture of standard output below, and a cached failure would print nothing the second
    // time.
    ffglex::ShaderProgram program;
    // Starts as true so that the check after the capture also fails if the callback did not run at
    // all.
    bool compiled = true;
    // The callback handed to StdoutLinesOf captures nothing and receives a single untyped pointer,
    // so its inputs and its result travel through this struct. The objects it points to live in
    // the test body and outlast the call.
    struct Args {
        ffglex::ShaderProgram* program;
        const std::string* text;
        bool* compiled;
    } args{&program, &text, &compiled};
    const auto lines = fxtest::StdoutLinesOf(
        [](void* p) {
            auto* a = static_cast<Args*>(p);
            *a->compiled = a->program->Compile(ffglqs::kPassThroughVertexText, *a->text);
        },
        &args);
    ASSERT_FALSE(compiled);
    std::string output;
    for (const std::string& l : lines) output += l + "\n";
    const std::string where = "Spotwhirl.glsl:" + std::to_string(line);
    const size_t at = output.find(where);
    ASSERT_NE(at, std::string::npos) << "expected " << where << " in:\n" << output;
    const size_t after = at + where.size();
    EXPECT_TRUE(after == output.size() || !std::isdigit(static_cast<unsigned char>(output[after]))) << output;
}

INSTANTIATE_TEST_SUITE_P(Effect, CompileMessageTest, ::testing::ValuesIn(kMistakeCases),
                         [](const ::testing::TestParamInfo<MistakeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
