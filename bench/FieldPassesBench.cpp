// The input stage and the field passes timed against the programs they replaced (tests/gl/FieldReference.h),
// on the built-in "dancer" clip uploaded as fxhost uploads it (RGBA32F, linear filtering) with the default
// settings (Scope Person, Edge_Smooth 0.8; the reveal both off, its default, and on). Every item is drawn old
// and new on the same frame, each fenced by glFinish, best of the timed frames; compare the ratios, not the
// milliseconds (the machine is shared). A copy of the frame into an RGBA8 target is the yardstick.
//
//     fx_field_passes_bench [WxH ...]      (default 1280x720 1920x1080)
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "framework/RenderSize.h"
#include "framework/fields/BodyPhysics.h"
#include "framework/fields/InputStabiliser.h"
#include "framework/fields/MaskField.h"
#include "framework/fields/MotionField.h"
#include "framework/fields/OpticalFlow.h"
#include "framework/fields/SubjectSpring.h"
#include "host/DemoClip.h"
#include "plugin/PluginRegistration.h"
#include "shaders/FieldShaders.h"
#include "tests/gl/FieldReference.h"
#include "tests/gl/GlTestContext.h"
#include "tests/gl/TestHost.h"

namespace {

// Seconds between frames, used both to advance the clip and as the time step given to the old and
// new passes.
constexpr float kStep = 1.0f / 24.0f;
// Warm frames are drawn in full but not recorded, because several passes read what an earlier
// frame left in their textures. Frames 0 to 5 warm up and frames 6 to 10 count.
constexpr int kWarmFrames = 6;
constexpr int kTimedFrames = 5;

const char* const kCopyFS = R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
)";

// Milliseconds for one draw. The first glFinish drains work queued earlier, such as the texture
// upload, so it is not charged to this draw; the second waits until the GPU has finished, since GL
// calls may return long before that.
double Fenced(const std::function<void()>& draw) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw();
    glFinish();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// One line of the table. The closures capture Run's locals by reference, so an Item must not
// outlive that call. The best times start at 1e30 so that the first recorded frame replaces them.
struct Item {
    const char* what;
    std::function<void()> old;
    std::function<void()> now;
    double bestOld = 1e30;
    double bestNew = 1e30;
};

// Respecifies the whole texture on each call, so the size may change freely. Only level 0 is
// filled, and the default minifying filter expects mipmaps; without GL_LINEAR the texture would be
// incomplete and not sample the picture.
void Upload(GLuint texture, const fxtest::Picture& picture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, picture.width, picture.height, 0, GL_RGBA, GL_FLOAT,
                 picture.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Render and hardware size are equal, so the whole texture is picture. The edge smoothing and step
// match those behind amin in Run, which the old program is given.
fx::StabiliserFrame StabiliserFrameOf(GLuint input, int width, int height, bool reveal) {
    fx::StabiliserFrame frame;
    frame.hostTexture = input;
    frame.hardwareWidth = width;
    frame.hardwareHeight = height;
    frame.renderWidth = width;
    frame.renderHeight = height;
    frame.person = true;
    frame.edgeSmooth = 0.8f;
    frame.reveal = reveal;
    frame.frameStep = kStep;
    return frame;
}

// Sets up both generations of passes, draws them over the same clip frames and prints one table.
// False means that a program failed to compile or a target could not be made; nothing is timed
// then.
bool Run(int width, int height) {
    const int fieldHeight = fx::FieldHeight(width, height);
    // The old and new mask fields share these settings, and amin and decay are derived from the
    // same step, so both sides are timed with matching parameters.
    const fx::MaskSettings settings = fx::MaskSettingsFor(1.0f, 0.0f, 0.12f, 0.8f, kStep);
    const float amin = fx::SmoothingAmin(0.8f, kStep);
    const float decay = fx::DecayPerFrame(0.92f, kStep);
    ffglex::ScreenQuad quad;
    fxtest::FieldReference reference;
    // Two instances, so that each keeps one reveal setting throughout instead of having it
    // switched between items of the same frame.
    fx::InputStabiliser stabiliser, revealing;
    fx::MaskField mask;
    fx::MotionField motion;
    fx::BodyPhysics physics;
    fx::OpticalFlow flow;
    fx::SubjectSpring subject;
    fxtest::ReferenceMaskField oldMask;
    ffglex::ShaderProgram blurProgram, neighbourhoodProgram, bodyProgram, copyProgram;
    ffglex::RenderTarget copy, oldCopy, oldHistory, revealOut, fieldScratch, fieldOut, neighbourhood, body;
    if (!quad.Initialise() || !reference.Compile() || !stabiliser.Compile() || !revealing.Compile() ||
        !mask.Compile() || !motion.Compile() || !physics.Compile(false) || !flow.Compile() ||
        !subject.Compile() || !blurProgram.Compile(ffglqs::kPassThroughVertexText, fx::shaders::kBlurFS) ||
        !neighbourhoodProgram.Compile(ffglqs::kPassThroughVertexText, fx::shaders::kBodyNeighbourhoodFS) ||
        !bodyProgram.Compile(ffglqs::kPassThroughVertexText, fx::shaders::kPhysicsFS) ||
        !copyProgram.Compile(ffglqs::kPassThroughVertexText, kCopyFS))
        return false;
    // The order matters: subject takes its size from flow's finest level, so flow has to be
    // allocated first. The || chain runs left to right and stops at the first failure.
    if (!mask.Allocate(fx::kFieldWidth, fieldHeight) || !motion.Allocate(fx::kFieldWidth, fieldHeight) ||
        !physics.Allocate(fx::kFieldWidth, fieldHeight, false) ||
        !flow.Allocate(fx::kFieldWidth, fieldHeight) ||
        !subject.Allocate(flow.FinestWidth(), flow.FinestHeight()) ||
        !oldMask.Allocate(fx::kFieldWidth, fieldHeight) || !copy.Create(width, height, GL_RGBA8) ||
        !oldCopy.Create(width, height, GL_RGBA8) || !oldHistory.Create(width, height, GL_RGBA8) ||
        !revealOut.Create(width, height, GL_RGBA8) ||
        !fieldScratch.Create(fx::kFieldWidth, fieldHeight, GL_RGBA16F) ||
        !fieldOut.Create(fx::kFieldWidth, fieldHeight, GL_RGBA16F) ||
        !neighbourhood.Create(fx::kFieldWidth, fieldHeight, GL_RGBA16F) ||
        !body.Create(fx::kFieldWidth, fieldHeight, GL_RGBA16F))
        return false;
    GLuint input = 0;
    glGenTextures(1, &input);
    const float texelX = 1.0f / static_cast<float>(fx::kFieldWidth);
    const float texelY = 1.0f / static_cast<float>(fieldHeight);
    // Horizontal pass into fieldScratch, then vertical from there into fieldOut. The second reads
    // what the first wrote, so they cannot be swapped or share a target.
    const auto newBlur = [&] {
        fx::Pass(blurProgram, fx::Into(fieldScratch))
            .Read(0, "src", mask.RawTexture())
            .Set("dir", texelX, 0.0f)
            .Set("passIndex", 0.0f)
            .Draw(quad);
        fx::Pass(blurProgram, fx::Into(fieldOut))
            .Read(0, "src", fieldScratch.GetTextureId())
            .Set("dir", 0.0f, texelY)
            .Set("passIndex", 1.0f)
            .Draw(quad);
    };
    // The new body step in two passes: the first gathers the neighbourhood from mask and velocity,
    // and the second reads that result with flow and subject. It draws into body, not into
    // physics, so timing it does not advance the simulation.
    const auto newBody = [&] {
        fx::Pass(neighbourhoodProgram, fx::Into(neighbourhood))
            .Read(0, "fieldTex", mask.Texture())
            .Read(1, "physTex", physics.VelocityTexture())
            .Draw(quad);
        fx::Pass(bodyProgram, fx::Into(body))
            .Read(0, "neighbourhoodTex", neighbourhood.GetTextureId())
            .Read(2, "flowTex", flow.FlowTexture())
            .Read(3, "subjectTex", subject.StateTexture())
            .Set("fieldTexel", texelX, texelY)
            .Set("dt", kStep)
            .Set("warm", 1.0f)
            .Draw(quad);
    };
    // Takes the same four source textures, step and target as newBody, but in a single reference
    // call.
    const auto oldBody = [&] {
        reference.Body(quad,
                       {mask.Texture(), physics.VelocityTexture(), flow.FlowTexture(), subject.StateTexture(),
                        kStep, 1.0f},
                       body);
    };
    // Nothing in Run draws into oldCopy, so every call reads the same unchanging second texture.
    // The result lands in copy, which the old reveal reads next.
    const auto oldStabilise = [&] {
        reference.Stabilise(quad, input, oldCopy.GetTextureId(), amin, 1.0f, copy);
    };
    // Items run in this order within each frame, and later ones use textures that earlier ones
    // filled: the mask and motion items read the output of the reveal-off stabiliser.
    std::vector<Item> items;
    // Both columns hold the same draw, so its old/new ratio should be near 1; how far it strays
    // shows the noise in the other rows.
    items.push_back({"copy of the frame (yardstick)",
                     [&] { fx::Pass(copyProgram, fx::Into(copy)).Read(0, "src", input).Draw(quad); },
                     [&] { fx::Pass(copyProgram, fx::Into(copy)).Read(0, "src", input).Draw(quad); }});
    items.push_back({"input stage, reveal off", oldStabilise,
                     [&] { stabiliser.Run(quad, StabiliserFrameOf(input, width, height, false)); }});
    items.push_back({"input stage, reveal on",
                     [&] {
                         // Reveal needs the stabilised frame in copy, so the old cost is both
                         // programs together, against one Run call on the new side.
                         oldStabilise();
                         reference.Reveal(quad, copy.GetTextureId(), oldCopy.GetTextureId(),
                                          oldHistory.GetTextureId(), 0.6f, decay, 1.0f, revealOut);
                     },
                     [&] { revealing.Run(quad, StabiliserFrameOf(input, width, height, true)); }});
    // The mask item comes after this one, so both blurs read the raw mask left by the previous
    // frame.
    items.push_back({"field blur, both axes",
                     [&] { reference.Blur(quad, mask.RawTexture(), fieldScratch, fieldOut); }, newBlur});
    // Each side smooths into its own mask field, so neither disturbs the other's history. Later
    // items read only the new one.
    items.push_back(
        {"mask field (mask, blur, smoothing)",
         [&] { oldMask.Run(reference, quad, stabiliser.StabilisedTexture(), 1.0f, 1.0f, settings); },
         [&] { mask.Run(quad, stabiliser.StabilisedTexture(), 1.0f, 1.0f, settings); }});
    items.push_back({"motion field",
                     [&] {
                         // Reads the new field's current texture but writes to fieldOut, a
                         // throwaway target, so only the new side advances the motion state.
                         reference.Motion(quad, stabiliser.StabilisedTexture(), motion.Texture(), 0.6f, decay,
                                          1.0f, fieldOut);
                     },
                     [&] { motion.Run(quad, stabiliser.StabilisedTexture(), 1.0f, 1.0f, 0.6f, decay); }});
    items.push_back({"physics: body pass", oldBody, newBody});
    items.push_back({"physics (flow, subject, body)",
                     [&] {
                         // Subject needs the flow just computed, and the body pass needs both.
                         // These standalone flow and subject objects advance only here, so the
                         // body item above sees their state from the previous frame.
                         flow.Run(quad, mask.Texture(), subject.StateTexture(), kStep, 1.0f);
                         subject.Run(quad, flow.MassTexture(), flow.PartsMotionTexture(), kStep, 1.0f, 1.0f);
                         oldBody();
                     },
                     [&] { physics.Run(quad, mask.Texture(), kStep, 1.0f); }});

    const fxhost::DemoClip clip(fxhost::DemoClip::Kind::kDancer);
    for (int frame = 0; frame < kWarmFrames + kTimedFrames; ++frame) {
        // Frame 0 shows the clip at 1.5 s and frame 10, the last, at about 1.92 s.
        const double seconds = 1.5 + frame * kStep;  // the dancer walks
        // Uploaded once per frame, outside the timed draws, so every item sees the same picture.
        Upload(input, fxtest::PremultipliedPicture(clip.Frame(frame, seconds, width, height)));
        for (Item& item : items) {
            // Alternate which goes first, so neither always meets a cache the other warmed.
            const bool oldFirst = frame % 2 == 0;
            const double first = Fenced(oldFirst ? item.old : item.now);
            const double second = Fenced(oldFirst ? item.now : item.old);
            // Skipped only after both draws, because the warm frames must still advance the state
            // of the passes.
            if (frame < kWarmFrames) continue;
            // Maps the two times back to old and new. On frame 7 the new side goes first, so first
            // is its time and second is the old one's. The minimum is kept because interference
            // from other work mostly adds time.
            item.bestOld = std::min(item.bestOld, oldFirst ? first : second);
            item.bestNew = std::min(item.bestNew, oldFirst ? second : first);
        }
    }
    std::printf("%dx%d (field grid %dx%d), best of %d frames\n", width, height, fx::kFieldWidth, fieldHeight,
                kTimedFrames);
    // A ratio above 1 means the new pass is faster: 3.00 ms against 1.50 ms prints 2.00x. The two
    // best times may come from different frames.
    std::printf("  %-36s %9s %9s %9s\n", "", "old ms", "new ms", "old/new");
    for (const Item& item : items)
        std::printf("  %-36s %9.2f %9.2f %8.2fx\n", item.what, item.bestOld, item.bestNew,
                    item.bestOld / item.bestNew);
    // Flushed so that this table appears before the next size starts, even when output goes to a
    // pipe.
    std::fflush(stdout);

    // GL objects are released while the context is still current. The closures in items refer to
    // them, so none may be called from here on.
    glDeleteTextures(1, &input);
    for (ffglex::RenderTarget* target :
         {&copy, &oldCopy, &oldHistory, &revealOut, &fieldScratch, &fieldOut, &neighbourhood, &body})
        target->Release();
    for (ffglex::ShaderProgram* program : {&blurProgram, &neighbourhoodProgram, &bodyProgram, &copyProgram})
        program->Release();
    oldMask.Release();
    subject.Release();
    flow.Release();
    physics.Release();
    motion.Release();
    mask.Release();
    revealing.Release();
    stabiliser.Release();
    reference.Release();
    quad.Release();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    (void)plugin::Registration();
    // Run calls GL straight away, so the shared context has to exist before the first size.
    fxtest::SharedContext();
    std::vector<std::string> sizes(argv + 1, argv + argc);
    if (sizes.empty()) sizes = {"1280x720", "1920x1080"};
    for (const std::string& text : sizes) {
        int width = 0;
        int height = 0;
        // Both numbers must parse and be positive: "1280x" yields one number and is refused. Exit
        // code 2 means a bad argument, 1 a failed setup; tables of earlier sizes have been printed
        // by then.
        if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
            std::fprintf(stderr, "not a size: %s\n", text.c_str());
            return 2;
        }
        if (!Run(width, height)) {
            std::fprintf(stderr, "could not set up the passes at %s\n", text.c_str());
            return 1;
        }
    }
    return 0;
}
