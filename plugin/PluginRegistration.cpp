#include "plugin/PluginRegistration.h"

#include <new>

#include "effects/spotwhirl/KALO_Spotwhirl.h"

namespace plugin {

ffgl::FFResult CreateSpotwhirl(CFFGLPlugin** instance) {
    if (instance == nullptr) return ffgl::kFail;
    *instance = new (std::nothrow) KALO_Spotwhirl();
    return *instance != nullptr ? ffgl::kSuccess : ffgl::kFail;
}

namespace {

CFFGLPluginInfo::Identity SpotwhirlIdentity() {
    CFFGLPluginInfo::Identity identity;
    identity.factory = CreateSpotwhirl;
    identity.id = "Q9K2";
    identity.name = "Zorb Spotwhirl";
    identity.apiMajor = 2;
    identity.apiMinor = 1;
    identity.version = 1;  // major 1 in the low half, minor 0 in the high half
    identity.type = ffgl::kTypeEffect;
    return identity;
}

// Runs while the library loads, before the host's first call.
const CFFGLPluginInfo registration(SpotwhirlIdentity());

}  // namespace

const CFFGLPluginInfo& Registration() {
    return registration;
}

}  // namespace plugin
