// What the passes that keep a history over frames share: the warm-up after a (re)start, and rates given
// per 1/60 s turned into per-frame rates so that times in seconds hold at any frame rate.
#pragma once

namespace fx {

// Frames still to run without history after a temporal pass (re)starts: the first two runs blend nothing
// from the past, so uninitialised or stale contents never reach the picture.
class WarmUp {
public:
    void Restart() { counter = 2; }
    float WarmUniform() const { return counter < 1 ? 1.0f : 0.0f; }
    void Advance() {
        if (counter > 0) --counter;
    }
    int Counter() const { return counter; }

private:
    int counter = 2;
};

// Share of a new value taken per frame by an Edge_Smooth smoothing: per 1/60 s the old value keeps
// 0.9 x Edge_Smooth, raised to the frame step.
float SmoothingAmin(float edgeSmooth, float frameStep);

// Per 1/60 s decay of a history, raised to the frame step.
float DecayPerFrame(float motionDecay, float frameStep);

}  // namespace fx
