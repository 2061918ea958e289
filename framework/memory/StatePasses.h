// The state passes: the effect's fxState evaluated one or more times per frame into a ping-pong pair of
// RGBA16F targets whose content persists from frame to frame (trails, growth, distance fields). The main
// program reads the newest as stateTex.
#pragma once

#include <GL/glew.h>

#include <optional>
#include <string>

#include "framework/Pass.h"
#include "framework/PingPongTargets.h"
#include "framework/memory/MemoryPassInputs.h"
#include "framework/memory/MemorySizes.h"
#include "framework/memory/PrePass.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

struct StateSettings {
    float scale = 1.0f;
    int iterations = 1;
};

struct StateFrame {
    int viewportWidth = 0;
    int viewportHeight = 0;
    double now = 0.0;  // host time
    int maxTextureSize = 16384;
    const PrePass* pre = nullptr;  // the frame's pre-pass, when the effect has one
};

class StatePasses {
public:
    // fragmentText: the assembled state text with the host's header and parameter uniforms in front.
    bool Compile(const std::string& fragmentText);
    // Program and targets; the next frame starts with a reset.
    void Release();

    // (Re)creates the pair when the size changed, resets it (cleared, stateDt 1/60) on new targets, on the
    // first frame and when the host time goes backwards or jumps by more than 1 s, then runs the passes,
    // each reading the previous one's result.
    void Run(const ffglex::ScreenQuad& quad, const StateSettings& settings, const StateFrame& frame,
             const MemoryPassInputs& inputs);

    bool HasState() const { return width > 0; }
    // stateTex on unit 8 (the newest), stateTexel and stateDt.
    void BindInto(Pass& pass) const;

    int Width() const { return width; }
    int Height() const { return height; }
    float StateDt() const { return stateDt; }
    const ffglex::RenderTarget& Newest() const { return targets.Newest(); }
    ffglex::RenderTarget& Target(int slot) { return targets[slot]; }

private:
    void Reset(double now);

    ffglex::ShaderProgram program;
    PingPongTargets targets;
    // None before the first state frame: any host time, negative ones included, is a real time.
    std::optional<double> previousTime;
    float stateDt = 1.0f / 60.0f;
    int width = 0;
    int height = 0;
};

}  // namespace fx
