/*
 * Does all its work in the constructor: it declares seven ranged parameters with their defaults
 * and limits, names the shader source and hands the fragment text to FinishSetup, leaving the rest
 * of the behaviour to FXBase.
 */
#include "effects/spotwhirl/KALO_Spotwhirl.h"

#include "shaders/EffectShaders.h"

KALO_Spotwhirl::KALO_Spotwhirl() {
    using ffglqs::ParamRange;
    AddParam(ParamRange::Create("Dot", 5.0f, 2.0f, 16.0f));
    AddParam(ParamRange::Create("Gap", 0.5f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Hue", 0.03f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Jitter", 0.4f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Glow", 0.4f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Mix", 1.0f, 0.0f, 1.0f));
    NameEffectSource(fx::shaders::kSpotwhirlFSFile);
    // Sparks as the preferred debris; a person cut out by the input's alpha.
    FinishSetup(fx::shaders::kSpotwhirlFS, true, 7, 0);
}
