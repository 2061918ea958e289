/*
 * Runs the field passes one at a time on the GPU, pairing shader texts held here with the live
 * mask and smoothing programs. Each FieldReference method binds its inputs, sets the uniforms and
 * draws one quad into the target it is given; Blur draws two. The programs hold no frame history,
 * so the caller passes last frame's texture back in and must never draw into a texture that the
 * same draw reads. ReferenceMaskField does this for the mask: it chains mask, blur and smoothing
 * and alternates between two smoothed targets. Compile and Allocate must succeed before Run.
 */
#include "tests/gl/FieldReference.h"

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "framework/ShaderAssembly.h"
#include "shaders/FieldShaders.h"

namespace fxtest {
namespace {

// Both sums are divided by their total weight, so a uniform field keeps its value although the
// kernels are cut off early: the narrow one at 4 texels (weight exp(-2), about 0.14), the wide one
// at 21 texels (exp(-49/32), about 0.22). r and a pass through untouched, which lets the second
// pass still deliver the unblurred mask in r.
const char* const kOldBlurFS = R"(#version 410 core
// One axis of two separable Gaussians: sigma 2 texels (9 taps) into g and sigma 12 texels (15 taps, 3 texels
// apart) into b. The horizontal pass blurs r; the vertical pass blurs the horizontal results in g and b.
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
in vec2 uv;
out vec4 fragColor;

void main()
{
    bool horizontal = passIndex < 0.5;
    vec4 c = texture( src, uv );
    float narrow = 0.0;
    float narrowWeight = 0.0;
    for( int i = -4; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 s = texture( src, uv + dir * float( i ) );
        narrow += w * ( horizontal ? s.r : s.g );
        narrowWeight += w;
    }
    float wide = 0.0;
    float wideWeight = 0.0;
    for( int i = -7; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 s = texture( src, uv + dir * float( 3 * i ) );
        wide += w * ( horizontal ? s.r : s.b );
        wideWeight += w;
    }
    fragColor = vec4( c.r, narrow / narrowWeight, wide / wideWeight, c.a );
}
)";

// The 0.3 floor in the neighbour weight keeps the division defined where the mask is empty.
// Without flow confidence the velocity decays towards rest at rate 4 outside the subject and 6
// inside: with dt 1/60 and inside 1, keep is exp(-0.1), about 0.90. Full confidence moves it 60 %
// of the way to the measured flow. D is a single value for the whole subject, written into b and a
// of each texel, and warm 0 zeroes the entire output.
const char* const kOldBodyFS = R"(#version 410 core
// Body velocity on the field grid, and the subject's displacement for every texel. The velocity follows the
// measured flow where the window had structure to track, spreads from the neighbours (velocities from inside
// the subject count more, so limbs move as a whole) and, where nothing is measured, relaxes towards the
// subject's own velocity inside the subject and towards rest outside it.
uniform sampler2D fieldTex;    // the newest mask field
uniform sampler2D physTex;     // last frame's body velocity and displacement
uniform sampler2D flowTex;     // this frame's flow: velocity, confidence, mask (a coarser grid, filtered)
uniform sampler2D subjectTex;  // this frame's subject state: (D, spring velocity), (subject velocity), ...
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture( fieldTex, uv );
    vec4 P = texture( physTex, uv );
    vec4 flow = texture( flowTex, uv );
    vec2 D = texelFetch( subjectTex, ivec2( 0, 0 ), 0 ).xy;
    vec2 subjectVel = texelFetch( subjectTex, ivec2( 1, 0 ), 0 ).xy;

    vec2 nbr = vec2( 0.0 );
    float nbrWeight = 0.0;
    for( int k = 0; k < 8; ++k )
    {
        float angle = 6.28318530718 * float( k ) / 8.0;
        vec2 q = uv + vec2( cos( angle ), sin( angle ) ) * e * 2.5;
        float weight = 0.3 + texture( fieldTex, q ).g;
        nbr += texture( physTex, q ).rg * weight;
        nbrWeight += weight;
    }
    nbr /= nbrWeight;

    float inside = smoothstep( 0.3, 0.7, F.g );
    vec2 rest = subjectVel * inside;
    float keep = exp( -dt * mix( 4.0, 6.0, inside ) );
    vec2 prior = rest + ( mix( nbr, P.rg, 0.35 ) - rest ) * keep;
    vec2 vel = mix( prior, flow.rg, 0.6 * flow.b ) * warm;
    fragColor = vec4( vel, D * warm );
}
)";

// b stores this frame's luma as the reference for the next, so the output has to come back as
// prevTex. At sens 0 a change starts to count at 0.14 and counts fully at 0.37; at sens 1 the
// range is 0.012 to 0.05. warm 0 mutes only the new change: history already in prevTex.r still
// decays into the result.
const char* const kOldMotionFS = R"(#version 410 core
// Motion on the field grid: this frame's luma change against the stored reference, spread into the
// neighbours and decaying over time, so moving limbs read as solid regions.
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    float lc = 0.0;
    for( int i = 0; i < 4; ++i )
    {
        vec2 offset = vec2( ( i & 1 ) == 0 ? -0.25 : 0.25, ( i & 2 ) == 0 ? -0.25 : 0.25 ) * fieldTexel;
        vec4 c = texture( inputTexture, clamp( uv + offset, 0.0, 1.0 ) * maxUV );
        lc += dot( c.rgb, vec3( 0.299, 0.587, 0.114 ) );
    }
    lc /= 4.0;
    vec4 p = texture( prevTex, uv );
    float thr = mix( 0.14, 0.012, sens );
    float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * warm;
    float nb = ( texture( prevTex, uv + vec2( fieldTexel.x, 0.0 ) ).r + texture( prevTex, uv - vec2( fieldTexel.x, 0.0 ) ).r
               + texture( prevTex, uv + vec2( 0.0, fieldTexel.y ) ).r + texture( prevTex, uv - vec2( 0.0, fieldTexel.y ) ).r )
             * 0.25;
    float hist = max( raw, ( 0.5 * p.r + 0.5 * nb ) * decay );
    fragColor = vec4( hist, raw, lc, 1.0 );
}
)";

const char* const kOldStabiliseFS = R"(#version 410 core
// The input with its alpha smoothed over time at the input's own resolution. Where the alpha has just
// vanished the previous colour fills in, so a fading edge keeps its colour instead of turning black.
// (fxChangeTaken comes with the program.)
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture( inputTexture, uv );
    vec4 p = texture( prevTex, uv );
    float k = fxChangeTaken( amin, abs( c.a - p.a ), 0.1, 0.45 );
    float as = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
    vec3 straight = c.a > 0.02 ? c.rgb / c.a : ( p.a > 1e-3 ? p.rgb / p.a : vec3( 0.0 ) );
    fragColor = vec4( straight * as, as );
}
)";

// With n changed pixels out of nine, 2 or fewer give 0, 3 give about 0.10, 4 about 0.65 and 5 or
// more give 1. The history blur weights add up to 1 (0.5 plus four times 0.125), so old reveals
// spread by two texels while only decay makes them fade.
const char* const kOldRevealFS = R"(#version 410 core
// Per-pixel reveal history at the stabilised size: a pixel reveals when enough of its 3 x 3 neighbourhood
// changed, so single noisy pixels do not.
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

float lumaOf( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

void main()
{
    float n = 0.0;
    for( int j = -1; j <= 1; ++j )
    {
        for( int i = -1; i <= 1; ++i )
        {
            vec2 p = uv + vec2( float( i ), float( j ) ) * texel;
            vec4 c = texture( curTex, p );
            vec4 q = texture( prevTex, p );
            float change = max( abs( lumaOf( c.rgb ) - lumaOf( q.rgb ) ), 0.8 * abs( c.a - q.a ) );
            n += change >= thr ? 1.0 : 0.0;
        }
    }
    float raw = smoothstep( 2.5, 5.0, n ) * warm;
    float hb = 0.5 * texture( histTex, uv ).r
             + 0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r
                       + texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
    float h = max( raw, hb * decay );
    fragColor = vec4( h, raw, 0.0, 1.0 );
}
)";

// The stabilising text calls fxChangeTaken without defining it, so it cannot compile unless it
// goes through here.
std::string WithSmoothing(const char* text, const char* file) {
    return fx::WithLibrary(text, file, fx::shaders::kTemporalSmoothingGLSL,
                           fx::shaders::kTemporalSmoothingGLSLFile);
}

// Size of one texel in 0..1 texture coordinates, for example 0.003125 for an extent of 320. The
// extent must not be 0.
float Texel(int extent) {
    return 1.0f / static_cast<float>(extent);
}

}  // namespace

// The chain stops at the first program that fails, leaving the later ones uncompiled; Release
// still covers all seven.
bool FieldReference::Compile() {
    const char* vertex = ffglqs::kPassThroughVertexText;
    // The mask and smoothing passes did not change: the live programs.
    return mask.Compile(vertex, fx::shaders::kMaskFS) && blur.Compile(vertex, kOldBlurFS) &&
           smooth.Compile(vertex,
                          WithSmoothing(fx::shaders::kFieldSmoothFS, fx::shaders::kFieldSmoothFSFile)) &&
           body.Compile(vertex, kOldBodyFS) && motion.Compile(vertex, kOldMotionFS) &&
           stabilise.Compile(vertex, WithSmoothing(kOldStabiliseFS, "OldInputStabilisation.glsl")) &&
           reveal.Compile(vertex, kOldRevealFS);
}

void FieldReference::Release() {
    // A pass added to Compile needs its program in this list too.
    for (ffglex::ShaderProgram* program : {&mask, &blur, &smooth, &body, &motion, &stabilise, &reveal})
        program->Release();
}

// Takes the texel size from the target, so the sampling follows the field's resolution and not the
// input's. settings.amin plays no part here; it belongs to the smoothing step.
void FieldReference::Mask(const ffglex::ScreenQuad& quad, GLuint input, float maxU, float maxV,
                          const fx::MaskSettings& settings, const ffglex::RenderTarget& out) {
    fx::Pass(mask, fx::Into(out))
        .Read(0, "inputTexture", input)
        .Set("maxUV", maxU, maxV)
        .Set("fieldTexel", Texel(out.GetWidth()), Texel(out.GetHeight()))
        .Set("maskMode", settings.maskMode)
        .Set("lumaKey", settings.lumaKey)
        .Draw(quad);
}

// scratch must differ from both raw and out, but out may be raw itself: raw is last read by the
// first draw, before the second overwrites it.
void FieldReference::Blur(const ffglex::ScreenQuad& quad, GLuint raw, const ffglex::RenderTarget& scratch,
                          const ffglex::RenderTarget& out) {
    fx::Pass(blur, fx::Into(scratch))
        .Read(0, "src", raw)
        .Set("dir", Texel(scratch.GetWidth()), 0.0f)
        .Set("passIndex", 0.0f)
        .Draw(quad);
    // Reads g and b of the horizontal result, so it has to follow the draw above.
    fx::Pass(blur, fx::Into(out))
        .Read(0, "src", scratch.GetTextureId())
        .Set("dir", 0.0f, Texel(out.GetHeight()))
        .Set("passIndex", 1.0f)
        .Draw(quad);
}

// out must be neither current nor previous, because sampling a texture while drawing into it is
// undefined in GL.
void FieldReference::Smooth(const ffglex::ScreenQuad& quad, GLuint current, GLuint previous, float amin,
                            float warm, const ffglex::RenderTarget& out) {
    fx::Pass(smooth, fx::Into(out))
        .Read(0, "curTex", current)
        .Read(1, "prevTex", previous)
        .Set("amin", amin)
        .Set("warm", warm)
        .Draw(quad);
}

// inputs.physics is last frame's output of this pass, so two targets have to take turns as physics
// and out.
void FieldReference::Body(const ffglex::ScreenQuad& quad, const BodyInputs& inputs,
                          const ffglex::RenderTarget& out) {
    fx::Pass(body, fx::Into(out))
        .Read(0, "fieldTex", inputs.field)
        .Read(1, "physTex", inputs.physics)
        .Read(2, "flowTex", inputs.flow)
        .Read(3, "subjectTex", inputs.subject)
        .Set("fieldTexel", Texel(out.GetWidth()), Texel(out.GetHeight()))
        .Set("dt", inputs.dt)
        .Set("warm", inputs.warm)
        .Draw(quad);
}

// maxUV is fixed at 1, so the input picture must fill its whole texture, unlike in Mask.
void FieldReference::Motion(const ffglex::ScreenQuad& quad, GLuint input, GLuint previous, float sensitivity,
                            float decay, float warm, const ffglex::RenderTarget& out) {
    fx::Pass(motion, fx::Into(out))
        .Read(0, "inputTexture", input)
        .Read(1, "prevTex", previous)
        .Set("maxUV", 1.0f, 1.0f)
        .Set("fieldTexel", Texel(out.GetWidth()), Texel(out.GetHeight()))
        .Set("sens", sensitivity)
        .Set("decay", decay)
        .Set("warm", warm)
        .Draw(quad);
}

// The result serves as previous in the next call; the shader samples the input without a maxUV, so
// here too the picture must fill its texture.
void FieldReference::Stabilise(const ffglex::ScreenQuad& quad, GLuint input, GLuint previous, float amin,
                               float warm, const ffglex::RenderTarget& out) {
    fx::Pass(stabilise, fx::Into(out))
        .Read(0, "inputTexture", input)
        .Read(1, "prevTex", previous)
        .Set("amin", amin)
        .Set("warm", warm)
        .Draw(quad);
}

// history is this pass's own last output, while current and previous are the pictures being
// compared. The threshold falls from 0.14 at sensitivity 0 to 0.03 at 1, so higher values reveal
// smaller changes.
void FieldReference::Reveal(const ffglex::ScreenQuad& quad, GLuint current, GLuint previous, GLuint history,
                            float sensitivity, float decay, float warm, const ffglex::RenderTarget& out) {
    fx::Pass(reveal, fx::Into(out))
        .Read(0, "curTex", current)
        .Read(1, "prevTex", previous)
        .Read(2, "histTex", history)
        .Set("texel", Texel(out.GetWidth()), Texel(out.GetHeight()))
        .Set("thr", 0.14f - 0.11f * sensitivity)
        .Set("decay", decay)
        .Set("warm", warm)
        .Draw(quad);
}

// Releasing first makes a repeated call, for instance with a new size, start clean and resets the
// newest index.
bool ReferenceMaskField::Allocate(int width, int height) {
    Release();
    // Creation stops at the first failure; targets already made stay until Release or the next
    // Allocate.
    if (!raw.Create(width, height, GL_RGBA16F) || !scratch.Create(width, height, GL_RGBA16F) ||
        !smoothed[0].Create(width, height, GL_RGBA16F) || !smoothed[1].Create(width, height, GL_RGBA16F))
        return false;
    // The new targets hold no earlier frame, so smoothing has to begin its warm-up again.
    warmUp.Restart();
    return true;
}

void ReferenceMaskField::Release() {
    for (ffglex::RenderTarget* target : {&raw, &scratch, &smoothed[0], &smoothed[1]}) target->Release();
    newest = 0;
}

// Call once per frame, after a successful Allocate. raw holds the mask first and then its blurred
// form, and the smoothed target that is not newest receives the result.
void ReferenceMaskField::Run(FieldReference& reference, const ffglex::ScreenQuad& quad, GLuint input,
                             float maxU, float maxV, const fx::MaskSettings& settings) {
    reference.Mask(quad, input, maxU, maxV, settings, raw);
    reference.Blur(quad, raw.GetTextureId(), scratch, raw);
    reference.Smooth(quad, raw.GetTextureId(), smoothed[newest].GetTextureId(), settings.amin,
                     warmUp.WarmUniform(), smoothed[newest ^ 1]);
    // Flips 0 to 1 and back, so the target just written becomes the history of the next call.
    newest ^= 1;
    // Advances only after Smooth has read the warm value for this frame.
    warmUp.Advance();
}

}  // namespace fxtest
