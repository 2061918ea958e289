// Zorb Spotwhirl: the input redrawn as a grid of round, softly glowing, hue-tinted dots.
#pragma once

#include "framework/FXBase.h"

class KALO_Spotwhirl : public FXBase {
public:
    KALO_Spotwhirl();
    ~KALO_Spotwhirl() override = default;
};
