// The effect framework every effect of the family derives from. An effect's constructor registers its own
// parameters and then calls FinishSetup with its GLSL body; FXBase adds the common parameters (subject,
// motion, 3D, debris, inertia, render scale), records which framework features the effect needs and
// assembles the main program's text.
#pragma once

#include <GL/glew.h>

#include <string>
#include <utility>
#include <vector>

#include "ffgl/ffglqs/Effect.h"
#include "framework/MainVariants.h"
#include "framework/Pass.h"
#include "framework/PassTimers.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisSystem.h"
#include "framework/fields/BodyPhysics.h"
#include "framework/fields/InputStabiliser.h"
#include "framework/fields/MaskField.h"
#include "framework/fields/MotionField.h"
#include "framework/memory/EchoHistory.h"
#include "framework/memory/PrePass.h"
#include "framework/memory/StatePasses.h"

namespace fx {

// A parameter the framework reads every frame, found once when FinishSetup has added every parameter. An
// effect that leaves out an optional group (its own motion handling) reads the fallback instead.
struct ParamHandle {
    const ffglqs::Param* param = nullptr;
    float fallback = 0.0f;
    float Get() const { return param != nullptr ? param->GetValue() : fallback; }
};

}  // namespace fx

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override = default;

    ffgl::FFResult Init() override;
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* processData) override;
    void Clean() override;

    // Hooks around the main pass; empty here.
    virtual void OnBeforeMainDraw() {}
    virtual void OnAfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBrandUniforms(GLuint program) { (void)program; }
    virtual void OnBrandAfterDraw() {}

    // The framework features the effect uses, fixed by FinishSetup.
    int AutoDebrisMaterial() const { return autoDebrisMaterial; }
    bool MotionEnabled() const { return motionEnabled; }
    bool MotionRevealEnabled() const { return motionRevealEnabled; }
    bool GenericInertia() const { return genericInertia; }
    bool BrandEnabled() const { return brandEnabled; }

    // Names the framework reads that FinishSetup did not find among the parameters although it added them:
    // a misspelt read. Empty in a sound build; tests check it.
    const std::vector<std::string>& MissingParameters() const { return missingParameters; }

    // What FinishSetup assembled for the optional memory passes (empty unless enabled).
    const std::string& GetPreText() const { return preText; }
    const std::string& GetStateText() const { return stateText; }
    int GetEchoCount() const { return echoCount; }
    bool IsPreEnabled() const { return preEnabled; }
    bool IsStateEnabled() const { return stateEnabled; }

    // The frame's working state, for diagnostics and tests.
    float GetFrameStep() const { return frameStep; }
    float GetBeatClock() const { return beatClock; }
    GLuint MaskFieldTexture() const { return maskField.Texture(); }
    GLuint MotionFieldTexture() const { return motionField.Texture(); }
    GLuint PhysicsTexture() const { return physics.VelocityTexture(); }
    const fx::BodyPhysics& Physics() const { return physics; }
    const fx::InputStabiliser& Stabiliser() const { return stabiliser; }
    int FieldWidth() const { return fieldWidth; }
    int FieldHeightStored() const { return fieldHeight; }
    fx::SharedTargetHandle ScaledTarget() const { return scaledTarget; }
    fx::SharedTargetHandle DebrisFxTarget() const { return debrisFxTarget; }
    const fx::DebrisSystem& Debris() const { return debris; }
    fx::DebrisSystem& Debris() { return debris; }
    const fx::EchoHistory& Echo() const { return echo; }
    const fx::PrePass& Pre() const { return pre; }
    fx::StatePasses& State() { return state; }

    // The field-grid targets of every analysis pass at w x h; false fails the frame.
    bool AllocateFieldTargets(int width, int height);

    // The main program's variants. Off, every frame draws with the general program (tests compare the two).
    void UseMainVariants(bool use) { useMainVariants = use; }
    const fx::MainVariants& MainProgramVariants() const { return mainVariants; }
    // The decisions the frame's values make, for an output whose render size is large or not.
    fx::MainVariantKey FrameVariantKey(bool largeOutput) const;
    // The program the last frame's main pass drew with (0 before the first).
    GLuint LastMainProgram() const { return lastMainProgram; }

    // Whether this frame's readers need the motion field: the effect's own programs, or the debris. A tool
    // or test that reads the field between frames keeps it running with KeepMotionField(true).
    bool MotionFieldWanted() const;
    void KeepMotionField(bool keep) { keepMotionField = keep; }
    // Frames on which the motion field ran, since the instance began.
    int MotionFieldRuns() const { return motionFieldRuns; }

protected:
    // The effect's last constructor step. defaultSubject: 0 a person cut out by the input's alpha, 1 a person
    // cut out by luma key, 2 the whole frame.
    void FinishSetup(const std::string& effectSource, bool allow3D, int autoMaterial, int defaultSubject);

    // The file name compile messages give the effect's text ("Spotwhirl.glsl:12"); before FinishSetup.
    void NameEffectSource(std::string fileName) { effectSourceName = std::move(fileName); }

    // Memory passes; each must be called before FinishSetup. A history count above 0 keeps 1 to 4 frames
    // (there are four slots); 0 or less keeps none.
    void EnableHistory(int count, float scale = 0.5f, float intervalSeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0,
                   int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);

private:
    void AddCommonParameters(bool allow3D, int defaultSubject);
    void ResolveFrameworkParameters();

    std::string effectSourceName = "effect.glsl";

    int autoDebrisMaterial = 0;
    bool motionEnabled = false;
    bool motionRevealEnabled = false;
    bool genericInertia = false;
    bool brandEnabled = false;

    // Echo history.
    int echoCount = 0;
    float echoScale = 0.5f;
    float echoInterval = 0.1f;
    // Pre-pass.
    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    std::string preText;
    // State passes.
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    std::string stateText;

    // Frame pipeline.
    struct FrameInput {
        GLuint texture;
        float maxU, maxV;
    };
    enum class Route { Direct, Scaled, Debris };

    void StepBeatClock();
    void MeasureFrameStep();
    GLuint RunInputStage(const ffgl::FFGLTextureStruct& hostInput, float scale, int renderWidth,
                         int renderHeight);
    void RunFieldStage(const FrameInput& input, bool largeOutput, float aspYX);
    bool RevealCondition() const;
    bool LargeOutput(int renderWidth, int renderHeight) const;
    ffglex::ShaderProgram& MainProgramFor(const fx::MainVariantKey& key);
    Route ChooseRoute(int renderWidth, int renderHeight, float scale);
    // Debris runs this frame only when this answers true: the programs, the shared effect-image target at
    // the render size and the piece state are ready.
    bool initDebris(int width, int height);
    void RunDebrisStage();
    fx::MemoryPassInputs MemoryInputs(const FrameInput& input, int fieldHeight);
    void RunEchoCapture(const FrameInput& input, int viewportWidth, int viewportHeight);
    void RunStatePasses(const fx::MemoryPassInputs& inputs, int viewportWidth, int viewportHeight);
    void DrawMainPass(const FrameInput& input, int fieldHeight, bool largeOutput, Route route);
    void BindMainInputs(fx::Pass& pass, ffglex::ShaderProgram& program, const FrameInput& input,
                        int fieldHeight, bool largeOutput, const ffglex::RenderTarget* offscreen);
    void WarmUpVariants(const fx::MainVariantKey& key, const fx::PassOutput& output, const FrameInput& input,
                        int fieldHeight, bool largeOutput, const ffglex::RenderTarget* offscreen);
    void DrawFinalBlit();

    struct FrameworkParameters {
        fx::ParamHandle scope, maskSource, lumaKey, edgeSmooth, motionMode, motion, motionSens, motionDecay,
            inertia, debris, material, renderScale, collide, ground, debrisInertia, delay, studio3D, relief;
    };
    FrameworkParameters parameters;
    std::vector<std::string> missingParameters;

    fx::MainVariants mainVariants;
    fx::MainVariantFeatures variantFeatures;
    bool useMainVariants = true;
    GLuint lastMainProgram = 0;
    // The effect's own text reads the motion field (in the main program or a memory pass).
    bool effectReadsMotion = false;
    bool keepMotionField = false;
    // The motion field skipped at least one frame since it last ran: its history is stale.
    bool motionFieldIdle = false;
    int motionFieldRuns = 0;

    fx::MaskField maskField;
    fx::MotionField motionField;
    fx::BodyPhysics physics;
    fx::InputStabiliser stabiliser;
    fx::PassTimers passTimers;
    int fieldWidth = 0;
    int fieldHeight = 0;
    GLint maxTextureSize = 16384;  // the context's, read at GL initialisation

    ffglex::ShaderProgram finalBlitProgram;
    bool finalBlitFailed = false;
    fx::SharedTargetHandle scaledTarget = nullptr;
    fx::SharedTargetHandle debrisFxTarget = nullptr;
    fx::DebrisSystem debris;
    int debrisRow = 0;  // the material row of this frame
    fx::EchoHistory echo;
    fx::PrePass pre;
    fx::StatePasses state;

    float barCounter = 0.0f;
    float previousPhase = 0.0f;
    float beatClock = 0.0f;
    float frameStep = 1.0f / 60.0f;
    double previousStepTime = -1.0;
};
