/*
 * Looks up parameters by position or by exact name in one shared list, and answers capability
 * queries from the limits and flags that the protected setters of the class store.
 */
#include "ffgl/FFGLPluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParam(size_t index) const {
    return index < params.size() ? params[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(const std::string& name) const {
    const int index = FindParamIndex(name);
    return index < 0 ? nullptr : params[static_cast<size_t>(index)].get();
}

// A linear scan: with duplicate names the lowest index wins, and -1 means none.
int CFFGLPluginManager::FindParamIndex(const std::string& name) const {
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i]->GetName() == name) return static_cast<int>(i);
    }
    return -1;
}

uint32_t CFFGLPluginManager::GetPluginCaps(uint32_t capability) const {
    switch (capability) {
        case ffgl::kCapSetTime:
            return timeSupported ? ffgl::kTrue : ffgl::kFalse;
        case ffgl::kCapMinInputFrames:
            return minInputs;
        case ffgl::kCapMaxInputFrames:
            return maxInputs;
        case ffgl::kCapTopLeftTextureOrientation:
            return topLeftSupported ? ffgl::kTrue : ffgl::kFalse;
        // An unknown capability reads as 0, the same answer as unsupported.
        default:
            return ffgl::kFalse;
    }
}
