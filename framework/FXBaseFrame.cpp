// FXBase's frame: Init compiles the framework's programs, Render runs the stages of a frame in their fixed
// order, Clean releases everything the instance made.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/FXBase.h"
#include "framework/Pass.h"
#include "framework/RenderSize.h"

namespace {

const char* const kFinalBlitFS = R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
)";

constexpr float kMinFrameStep = 1.0f / 240.0f;
constexpr float kMaxFrameStep = 1.0f / 15.0f;
// The side of the corner the prepared variants first draw into: more than a rasteriser's tile.
constexpr GLint kWarmUpSide = 80;

}  // namespace

ffgl::FFResult FXBase::Init() {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (!maskField.Compile()) return ffgl::kFail;
    if (motionEnabled && !motionField.Compile()) return ffgl::kFail;
    if (stateEnabled && !state.Compile(BuildFragmentText(stateText))) return ffgl::kFail;
    if (preEnabled && !pre.Compile(BuildFragmentText(preText))) return ffgl::kFail;
    if (echoCount > 0 && !echo.Compile()) return ffgl::kFail;
    if (!physics.Compile(genericInertia)) return ffgl::kFail;
    if (!stabiliser.Compile()) return ffgl::kFail;
    // The main program's variant for the starting values and each one switch away, so that the first
    // frames and a switch among those do not wait on a compile. The size decides the inertia source.
    mainVariants.Configure(BuildFragmentText(GetFragmentShader()), variantFeatures);
    const int width = static_cast<int>(currentViewport.width);
    const int height = static_cast<int>(currentViewport.height);
    const float scale = fx::RenderScale(parameters.renderScale.Get(), width, height);
    const fx::RenderSize renderSize = fx::ScaledRenderSize(width, height, scale, maxTextureSize);
    mainVariants.PrepareWithNeighbours(FrameVariantKey(LargeOutput(renderSize.width, renderSize.height)),
                                       ffglqs::kMainVertexText);
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    maskField.Release();
    motionField.Release();
    physics.Release();
    stabiliser.Release();
    finalBlitProgram.Release();
    mainVariants.Release();
    lastMainProgram = 0;
    finalBlitFailed = false;
    fx::ReleaseSharedTarget(scaledTarget);
    fx::ReleaseSharedTarget(debrisFxTarget);
    debris.Release();
    echo.Release();
    pre.Release();
    state.Release();
    fieldWidth = 0;
    fieldHeight = 0;
    passTimers.Release();
}

bool FXBase::AllocateFieldTargets(int width, int height) {
    if (fieldWidth == width && fieldHeight == height && maskField.IsAllocated(width, height)) return true;
    // The stored size is recorded only once every group exists, so a partial failure is retried in full.
    fieldWidth = 0;
    fieldHeight = 0;
    if (!maskField.Allocate(width, height)) return false;
    if (motionEnabled && !motionField.Allocate(width, height)) return false;
    if (!physics.Allocate(width, height, genericInertia)) return false;
    previousStepTime = -1.0;
    fieldWidth = width;
    fieldHeight = height;
    return true;
}

void FXBase::StepBeatClock() {
    // Read once: the host may change it from another thread meanwhile.
    const float phase = GetBarPhase();
    if (phase < previousPhase - 0.5f) barCounter += 1.0f;
    previousPhase = phase;
    beatClock = barCounter + phase;
}

void FXBase::MeasureFrameStep() {
    const double now = hostTime;
    // Written so that anything but a usable pair of times, NaN included, takes the default step.
    if (previousStepTime >= 0.0 && previousStepTime < now) {
        frameStep = std::clamp(static_cast<float>(now - previousStepTime), kMinFrameStep, kMaxFrameStep);
    } else {
        frameStep = 1.0f / 60.0f;
    }
    if (std::isfinite(now)) previousStepTime = now;
}

bool FXBase::LargeOutput(int renderWidth, int renderHeight) const {
    return genericInertia && static_cast<int64_t>(renderWidth) * renderHeight > fx::kLargeOutputPixels;
}

fx::MainVariantKey FXBase::FrameVariantKey(bool largeOutput) const {
    fx::MainVariantKey key;
    // The same comparisons as the general program's, on the same float values.
    key.make3D = parameters.studio3D.Get() > 0.001f;
    key.reveal = RevealCondition();
    key.inertia = parameters.inertia.Get() > 0.0f;
    key.inertiaField = largeOutput;
    // Baked only at exactly 0: the constant then equals the value the general program would read.
    key.relief = parameters.relief.Get() != 0.0f;
    return fx::FoldKey(key, variantFeatures);
}

ffglex::ShaderProgram& FXBase::MainProgramFor(const fx::MainVariantKey& key) {
    if (!useMainVariants) return shader;
    ffglex::ShaderProgram* variant = mainVariants.Get(key, ffglqs::kMainVertexText);
    return variant != nullptr ? *variant : shader;
}

bool FXBase::MotionFieldWanted() const {
    if (!motionEnabled) return false;
    if (effectReadsMotion || keepMotionField) return true;
    // The debris reads it on the frames it runs (its route is taken on these same values).
    return fx::DebrisMaterialRow(parameters.material.Get(), autoDebrisMaterial) >= 0 &&
           parameters.debris.Get() > 0.001f;
}

bool FXBase::RevealCondition() const {
    return motionRevealEnabled && parameters.motionMode.Get() > 0.5f && parameters.motion.Get() > 0.001f;
}

GLuint FXBase::RunInputStage(const ffgl::FFGLTextureStruct& hostInput, float scale, int renderWidth,
                             int renderHeight) {
    fx::StabiliserFrame frame;
    frame.hostTexture = hostInput.Handle;
    frame.hardwareWidth = static_cast<int>(hostInput.HardwareWidth);
    frame.hardwareHeight = static_cast<int>(hostInput.HardwareHeight);
    frame.renderScale = scale;
    frame.renderWidth = renderWidth;
    frame.renderHeight = renderHeight;
    frame.person = parameters.scope.Get() >= 0.5f;
    frame.edgeSmooth = parameters.edgeSmooth.Get();
    frame.reveal = RevealCondition();
    frame.motionSens = parameters.motionSens.Get();
    frame.motionDecay = parameters.motionDecay.Get();
    frame.frameStep = frameStep;
    return stabiliser.Run(quad, frame);
}

void FXBase::RunFieldStage(const FrameInput& input, bool largeOutput, float aspYX) {
    // Smoothing and decay use the step stored by the previous frame; the physics uses this frame's.
    const fx::MaskSettings settings =
        fx::MaskSettingsFor(parameters.scope.Get(), parameters.maskSource.Get(), parameters.lumaKey.Get(),
                            parameters.edgeSmooth.Get(), frameStep);
    maskField.Run(quad, input.texture, input.maxU, input.maxV, settings);
    if (MotionFieldWanted()) {
        // Back after frames without it: the history and the reference luma are old, so it starts afresh.
        if (motionFieldIdle) motionField.Restart();
        motionFieldIdle = false;
        motionField.Run(quad, input.texture, input.maxU, input.maxV, parameters.motionSens.Get(),
                        fx::DecayPerFrame(parameters.motionDecay.Get(), frameStep));
        ++motionFieldRuns;
    } else if (motionEnabled) {
        motionFieldIdle = true;
    }
    MeasureFrameStep();
    const float inertia = parameters.inertia.Get();
    physics.Run(quad, maskField.Texture(), frameStep, inertia);
    if (genericInertia && largeOutput && inertia > 0.0f && physics.HasInertiaField())
        physics.LowPass(quad, aspYX);
}

bool FXBase::initDebris(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (!debris.EnsurePrograms()) return false;
    if (!fx::AcquireSharedTarget(debrisFxTarget, width, height)) return false;
    return debris.EnsureTargets(width, height);
}

void FXBase::RunDebrisStage() {
    fx::DebrisFrame frame;
    frame.effectImage = debrisFxTarget->target.GetTextureId();
    frame.physicsField = physics.VelocityTexture();
    frame.maskField = maskField.Texture();
    frame.motionField = motionEnabled ? motionField.Texture() : maskField.Texture();
    frame.useMotion = motionEnabled;
    frame.dt = frameStep;
    frame.aspect = debris.Aspect();
    fx::DebrisUserSettings user;
    user.amount = parameters.debris.Get();
    user.collide = parameters.collide.Get();
    user.ground = parameters.ground.Get();
    user.inertia = parameters.debrisInertia.Get();
    const fx::DebrisMaterial& material = fx::debrisMaterials[debrisRow];
    debris.Step(quad, frame, material, user);
    // Into the framebuffer and viewport the host bound: every pass before put them back.
    debris.Composite(quad, frame, material);
}

FXBase::Route FXBase::ChooseRoute(int renderWidth, int renderHeight, float scale) {
    const int row = fx::DebrisMaterialRow(parameters.material.Get(), autoDebrisMaterial);
    if (row >= 0 && parameters.debris.Get() > 0.001f && initDebris(renderWidth, renderHeight)) {
        debrisRow = row;
        return Route::Debris;
    }
    if (scale < 0.999f) {
        if (!finalBlitProgram.IsReady() && !finalBlitFailed) {
            if (!finalBlitProgram.Compile(ffglqs::kPassThroughVertexText, kFinalBlitFS))
                finalBlitFailed = true;
        }
        // The handle records the scaled target's size; acquisition is retried every frame.
        if (finalBlitProgram.IsReady() && fx::AcquireSharedTarget(scaledTarget, renderWidth, renderHeight))
            return Route::Scaled;
    }
    return Route::Direct;
}

fx::MemoryPassInputs FXBase::MemoryInputs(const FrameInput& input, int hf) {
    fx::MemoryPassInputs inputs;
    inputs.inputTexture = input.texture;
    inputs.maxU = input.maxU;
    inputs.maxV = input.maxV;
    inputs.maskField = maskField.Texture();
    inputs.fieldTexelX = fx::kFieldTexelX;
    inputs.fieldTexelY = 1.0f / static_cast<float>(hf);
    inputs.beatClock = beatClock;
    inputs.motionEnabled = motionEnabled;
    inputs.motionField = motionEnabled ? motionField.Texture() : 0;
    inputs.physField = physics.VelocityTexture();
    inputs.uploadHostUniforms = [this](ffglex::ShaderProgram& program) {
        SendDefaultUniforms(program);
        SendParams(program);
    };
    return inputs;
}

void FXBase::RunEchoCapture(const FrameInput& input, int viewportWidth, int viewportHeight) {
    fx::EchoFrame frame;
    frame.inputTexture = input.texture;
    frame.maxU = input.maxU;
    frame.maxV = input.maxV;
    frame.viewportWidth = viewportWidth;
    frame.viewportHeight = viewportHeight;
    frame.now = hostTime;
    frame.interval =
        fx::EchoInterval(parameters.delay.param != nullptr, parameters.delay.Get(), echoInterval);
    frame.maxTextureSize = maxTextureSize;
    echo.Run(quad, {echoCount, echoScale, echoInterval}, frame);
}

void FXBase::RunStatePasses(const fx::MemoryPassInputs& inputs, int viewportWidth, int viewportHeight) {
    fx::StateFrame frame;
    frame.viewportWidth = viewportWidth;
    frame.viewportHeight = viewportHeight;
    frame.now = hostTime;
    frame.maxTextureSize = maxTextureSize;
    frame.pre = preEnabled ? &pre : nullptr;
    state.Run(quad, {stateScale, stateIterations}, frame, inputs);
}

void FXBase::BindMainInputs(fx::Pass& pass, ffglex::ShaderProgram& program, const FrameInput& input, int hf,
                            bool largeOutput, const ffglex::RenderTarget* offscreen) {
    // The general program got the frame's uniforms before Render; a variant gets them here.
    if (&program != &shader) {
        SendDefaultUniforms(program);
        SendParams(program);
    }
    pass.Read(0, "inputTexture", input.texture)
        .Set("maxUV", input.maxU, input.maxV)
        .Set("fieldTexel", fx::kFieldTexelX, 1.0f / static_cast<float>(hf))
        .Read(1, "maskField", maskField.Texture())
        .Read(5, "physField", physics.VelocityTexture())
        .Set("beatClock", beatClock);
    if (offscreen != nullptr)
        pass.Set("resolution", static_cast<float>(offscreen->GetWidth()),
                 static_cast<float>(offscreen->GetHeight()));
    if (motionEnabled) pass.Read(3, "motionField", motionField.Texture());
    if (genericInertia && largeOutput) pass.Read(15, "inertiaField", physics.InertiaTexture());
    if (genericInertia) {
        pass.Set("fxInertiaPre", largeOutput ? 1.0f : 0.0f);
        pass.Read(7, "fxSubjectState", physics.Subject().StateTexture());
    }
    if (motionRevealEnabled && stabiliser.HasReveal()) {
        pass.Read(6, "revealField", stabiliser.RevealTexture());
    } else if (motionRevealEnabled) {
        // No history (yet, or its program failed): an empty unit reads as "nothing moved".
        pass.Set("revealField", 6);
    }
    // The memory results only while they exist: a service whose target could not be made leaves its
    // uniforms alone.
    if (echoCount > 0 && echo.HasFrames())
        echo.BindInto(pass, {echoCount, echoScale, echoInterval}, hostTime);
    if (stateEnabled && state.HasState()) state.BindInto(pass);
    if (preEnabled && pre.HasResult()) pre.BindInto(pass);
    if (brandEnabled) OnBrandUniforms(pass.ProgramId());
}

void FXBase::WarmUpVariants(const fx::MainVariantKey& key, const fx::PassOutput& output,
                            const FrameInput& input, int hf, bool largeOutput,
                            const ffglex::RenderTarget* offscreen) {
    // A driver may finish a program's compile at its first draw, for the state it is drawn with (a
    // software rasteriser compiles its code there, and separately for whole and partly covered tiles).
    // Each variant compiled ahead draws once, on the first frame, with the frame's own bindings, into a
    // corner of the output larger than one tile, which the frame's own draw then overwrites.
    const std::vector<ffglex::ShaderProgram*> undrawn = mainVariants.TakeUndrawn(key);
    if (undrawn.empty()) return;
    GLint scissorBox[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    for (ffglex::ShaderProgram* neighbour : undrawn) {
        fx::Pass pass(*neighbour, output);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glScissor(viewport[0], viewport[1], std::min(viewport[2], kWarmUpSide),
                  std::min(viewport[3], kWarmUpSide));
        BindMainInputs(pass, *neighbour, input, hf, largeOutput, offscreen);
        pass.Draw(quad);
    }
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissorOn == GL_FALSE) glDisable(GL_SCISSOR_TEST);
}

void FXBase::DrawMainPass(const FrameInput& input, int hf, bool largeOutput, Route route) {
    const ffglex::RenderTarget* offscreen = nullptr;
    if (route == Route::Scaled) offscreen = &scaledTarget->target;
    if (route == Route::Debris) offscreen = &debrisFxTarget->target;
    // Off-screen routes draw into a shared target that other instances also use: clear it first. The direct
    // route draws into the framebuffer bound at entry, with the host's viewport.
    if (offscreen != nullptr) fx::ClearTarget(*offscreen);
    const fx::PassOutput output = offscreen != nullptr ? fx::Into(*offscreen) : fx::IntoCurrent();
    const fx::MainVariantKey key = FrameVariantKey(largeOutput);
    ffglex::ShaderProgram& program = MainProgramFor(key);
    if (&program != &shader) {
        mainVariants.MarkDrawn(key);
        WarmUpVariants(key, output, input, hf, largeOutput, offscreen);
    }
    fx::Pass pass(program, output);
    BindMainInputs(pass, program, input, hf, largeOutput, offscreen);
    lastMainProgram = program.GetProgramId();
    OnBeforeMainDraw();
    pass.Draw(quad);
    OnAfterMainDraw();
    if (brandEnabled) OnBrandAfterDraw();
}

void FXBase::DrawFinalBlit() {
    // Into the host's framebuffer and viewport; the target's linear filtering does the enlargement.
    fx::Pass(finalBlitProgram, fx::IntoCurrent())
        .Read(0, "src", scaledTarget->target.GetTextureId())
        .Draw(quad);
}

// Every stage leaves the framebuffer, viewport, program and texture units as it found them.
ffgl::FFResult FXBase::Render(ffgl::ProcessOpenGLStruct* processData) {
    const ffgl::FFGLTextureStruct* hostInput = ffglqs::FirstUsableInput(processData);
    if (hostInput == nullptr) return ffgl::kFail;

    const int hf = fx::FieldHeight(static_cast<int>(currentViewport.width),
                                   static_cast<int>(currentViewport.height), maxTextureSize);
    if (!AllocateFieldTargets(fx::kFieldWidth, hf)) return ffgl::kFail;

    GLint hostViewport[4];
    glGetIntegerv(GL_VIEWPORT, hostViewport);
    const int width = hostViewport[2];
    const int height = hostViewport[3];
    const float aspYX = static_cast<float>(height) / static_cast<float>(std::max(1, width));
    passTimers.BeginFrame();

    const float scale = fx::RenderScale(parameters.renderScale.Get(), width, height);
    const fx::RenderSize renderSize = fx::ScaledRenderSize(width, height, scale, maxTextureSize);
    const bool largeOutput = LargeOutput(renderSize.width, renderSize.height);

    FrameInput input{hostInput->Handle,
                     static_cast<float>(hostInput->Width) / static_cast<float>(hostInput->HardwareWidth),
                     static_cast<float>(hostInput->Height) / static_cast<float>(hostInput->HardwareHeight)};

    passTimers.StartStage("stab");
    // The stabilised copy keeps the host texture's layout, so maxUV stays as the host gave it.
    input.texture = RunInputStage(*hostInput, scale, renderSize.width, renderSize.height);

    passTimers.StartStage("fields");
    RunFieldStage(input, largeOutput, aspYX);
    OnFieldsReady();

    StepBeatClock();
    passTimers.StartStage("hist");
    if (echoCount > 0) RunEchoCapture(input, width, height);
    passTimers.StartStage("pre");
    const fx::MemoryPassInputs memoryInputs = MemoryInputs(input, hf);
    if (preEnabled)
        pre.Run(quad, {preScale, prePixelBudget, preFixedWidth, preFixedHeight}, renderSize, memoryInputs,
                maxTextureSize);
    passTimers.StartStage("state");
    if (stateEnabled) RunStatePasses(memoryInputs, width, height);

    passTimers.StartStage("main");
    const Route route = ChooseRoute(renderSize.width, renderSize.height, scale);
    DrawMainPass(input, hf, largeOutput, route);

    passTimers.StartStage("blit");
    if (route == Route::Scaled) DrawFinalBlit();

    passTimers.StartStage("debris");
    if (route == Route::Debris) RunDebrisStage();

    passTimers.EndFrame(width, height, scale);
    return ffgl::kSuccess;
}
