// The function-code dispatch behind plugMain. The library's exported entry points forward here; the codes
// reach the instances made by the factory of the registered plug-in.
#pragma once

#include <cstdint>

#include "ffgl/FFGLTypes.h"

namespace ffgl {

// Answers one plugMain call. Never throws: a failure inside answers FF_FAIL.
FFMixed PlugMain(uint32_t functionCode, FFMixed input, void* instance) noexcept;

// Keeps the host's log callback (SetLogCallback).
void StoreLogCallback(LogCallbackFunc callback) noexcept;

}  // namespace ffgl
