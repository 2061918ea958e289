#include "effects/spotwhirl/KALO_Spotwhirl.h"

#include "shaders/EffectShaders.h"

KALO_Spotwhirl::KALO_Spotwhirl() : ffglqs::Effect(false) { SetFragmentShader(fx::shaders::kSpotwhirlFS); }
