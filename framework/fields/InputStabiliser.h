// The input with its alpha smoothed over time, used in place of the host's texture for the whole frame
// while the subject is a person or the motion reveal is active; and the per-pixel reveal history that
// compares consecutive stabilised copies.
#pragma once

#include <GL/glew.h>

#include "framework/PingPongTargets.h"
#include "framework/fields/TemporalPasses.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

struct StabiliserFrame {
    GLuint hostTexture = 0;
    int hardwareWidth = 0;
    int hardwareHeight = 0;
    float renderScale = 1.0f;
    int renderWidth = 0;
    int renderHeight = 0;
    bool person = false;      // Scope >= 0.5
    float edgeSmooth = 0.0f;  // Edge_Smooth
    bool reveal = false;      // the reveal condition
    float motionSens = 0.6f;
    float motionDecay = 0.92f;
    float frameStep = 1.0f / 60.0f;  // the step stored by the previous frame
};

class InputStabiliser {
public:
    bool Compile();
    // Runs the stage when it is due and answers the texture the rest of the frame reads as its input (the
    // host's when the stage does not run or cannot).
    GLuint Run(const ffglex::ScreenQuad& quad, const StabiliserFrame& frame);
    void Release();

    bool RanThisFrame() const { return ran; }
    bool HasReveal() const { return reveal.IsReady(); }
    GLuint RevealTexture() const { return reveal.Newest().GetTextureId(); }
    GLuint StabilisedTexture() const { return stabilised.Newest().GetTextureId(); }
    int Width() const { return width; }
    int RevealWarmUpCounter() const { return revealWarmUp.Counter(); }
    int Height() const { return height; }

private:
    void PrepareReveal();
    void DrawStabilisation(const ffglex::ScreenQuad& quad, GLuint hostTexture, float amin);
    void DrawReveal(const ffglex::ScreenQuad& quad, float sensitivity, float decay);

    ffglex::ShaderProgram stabProgram;
    ffglex::ShaderProgram revealProgram;
    bool revealCompileFailed = false;
    PingPongTargets stabilised;
    PingPongTargets reveal;
    WarmUp stabWarmUp;
    WarmUp revealWarmUp;
    int width = 0;
    int height = 0;
    bool stabActive = false;
    bool revealActive = false;
    bool ran = false;
};

}  // namespace fx
