// Echo history: up to four past input frames, captured at an interval into RGBA8 slots, given to the main
// program newest first as echoTex0..echoTex3 with their ages.
#pragma once

#include <GL/glew.h>

#include <optional>

#include "framework/Pass.h"
#include "framework/memory/MemorySizes.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fx {

struct EchoSettings {
    int count = 0;  // 1 to 4 frames kept; 0 = no history
    float scale = 0.5f;
    float interval = 0.1f;  // seconds between captures when the effect has no Delay parameter
};

struct EchoFrame {
    GLuint inputTexture = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
    int viewportWidth = 0;
    int viewportHeight = 0;
    double now = 0.0;  // host time
    float interval = 0.1f;
    int maxTextureSize = 16384;
};

// Seconds between captures: the effect's Delay parameter (at least 0.02 s) when it has one, else the
// setting.
float EchoInterval(bool hasDelayParameter, float delay, float settingSeconds);

class EchoHistory {
public:
    static constexpr int kSlots = 4;

    bool Compile();
    // Programs and slots; the next frame starts with a refill.
    void Release();

    // Creates the slots when the size changed and captures when due: all slots on a refill (first frame,
    // new slots, host time going backwards or jumping by more than 1.5 s), else the oldest slot once the
    // interval has passed.
    void Run(const ffglex::ScreenQuad& quad, const EchoSettings& settings, const EchoFrame& frame);

    bool HasFrames() const { return width > 0; }
    // echoTex0..echoTex3 on units 9 to 12 (newest first, the oldest repeated beyond the count), echoAge and
    // echoCount, for the main pass.
    void BindInto(Pass& pass, const EchoSettings& settings, double now) const;

    // The slot behind echoTex<i>.
    int SlotFor(int i, int count) const;
    int Width() const { return width; }
    int Height() const { return height; }
    int WriteIndex() const { return writeIndex; }
    const ffglex::RenderTarget& Slot(int slot) const { return slots[slot]; }
    double CaptureTime(int slot) const { return captureTimes[slot]; }

private:
    bool EnsureSlots(int count, TargetSize size);

    ffglex::ShaderProgram program;
    ffglex::RenderTarget slots[kSlots];
    double captureTimes[kSlots] = {};
    // None before the first capture: any host time, negative ones included, is a real time.
    std::optional<double> lastCapture;
    int writeIndex = 0;
    int width = 0;
    int height = 0;
};

}  // namespace fx
