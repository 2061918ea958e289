// Zorb Spotwhirl: a grid of glowing, hue-tinted dots over the input.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class KALO_Spotwhirl : public ffglqs::Effect {
public:
    KALO_Spotwhirl();
    ~KALO_Spotwhirl() override = default;
};
