/*
 * Turns smoothing and decay settings into per-frame factors by raising a base to 60 x frameStep.
 */
#include "framework/fields/TemporalPasses.h"

#include <algorithm>
#include <cmath>

namespace fx {

float SmoothingAmin(float edgeSmooth, float frameStep) {
    // The negated test sends a NaN here too: the new value is taken whole.
    if (!(edgeSmooth > 0.001f)) return 1.0f;
    return static_cast<float>(1.0 - std::pow(0.9 * edgeSmooth, 60.0 * static_cast<double>(frameStep)));
}

float DecayPerFrame(float motionDecay, float frameStep) {
    const double base = std::clamp(static_cast<double>(motionDecay), 0.0, 0.999);
    return static_cast<float>(std::pow(base, 60.0 * static_cast<double>(frameStep)));
}

}  // namespace fx
