// The library's two exported entry points. Everything else stays hidden: the host sees only these names
// and the records of the FFGL binary interface.
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLTypes.h"

FFGL_EXPORT ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance) {
    return ffgl::PlugMain(functionCode, input, instance);
}

FFGL_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) {
    ffgl::StoreLogCallback(callback);
}
