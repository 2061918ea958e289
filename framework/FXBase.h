// The effect framework every effect of the family derives from. An effect's constructor registers its own
// parameters and then calls FinishSetup with its GLSL body; FXBase adds the common parameters (subject,
// motion, 3D, debris, inertia, render scale), records which framework features the effect needs and
// assembles the main program's text.
#pragma once

#include <GL/glew.h>

#include <string>

#include "ffgl/ffglqs/Effect.h"
#include "ffgl/ffglex/RenderTarget.h"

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

    int autoDebrisMaterial = 0;
    bool motionEnabled = false;
    bool motionRevealEnabled = false;
    bool genericInertia = false;
    bool brandEnabled = false;

    // What FinishSetup assembled for the optional memory passes (empty unless enabled).
    const std::string& GetPreText() const { return preText; }
    const std::string& GetStateText() const { return stateText; }
    int GetEchoCount() const { return echoCount; }
    bool IsPreEnabled() const { return preEnabled; }
    bool IsStateEnabled() const { return stateEnabled; }

protected:
    // The effect's last constructor step. defaultSubject: 0 a person cut out by the input's alpha, 1 a person
    // cut out by luma key, 2 the whole frame.
    void FinishSetup(const std::string& effectSource, bool allow3D, int autoMaterial, int defaultSubject);

    // Memory passes; each must be called before FinishSetup.
    void EnableHistory(int count, float scale = 0.5f, float intervalSeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);

private:
    void AddCommonParameters(bool allow3D, int defaultSubject);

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

    // Zero fields bound to the field units until the analysis passes exist, so an effect reads "no mask
    // detail, no motion, no displacement" rather than whatever unit 0 holds.
    ffglex::RenderTarget neutralField;
};
