/*
 * Fills the two identity records from one Identity and keeps a file-level pointer to the object,
 * set as the constructor's last step, so that GetRegisteredPluginInfo hands out complete records.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <algorithm>
#include <cstring>

namespace {
// Constant-initialised, so no later static initialisation in the library can reset a registration
// already made.
const CFFGLPluginInfo* registered = nullptr;
}

CFFGLPluginInfo::CFFGLPluginInfo(Identity identityToRegister) : identity(std::move(identityToRegister)) {
    info.APIMajorVersion = identity.apiMajor;
    info.APIMinorVersion = identity.apiMinor;
    // Fixed-size fields: no terminator when the text fills them, zero padding otherwise.
    std::memset(info.PluginUniqueID, 0, sizeof info.PluginUniqueID);
    std::memcpy(info.PluginUniqueID, identity.id.data(),
                std::min(identity.id.size(), sizeof info.PluginUniqueID));
    std::memset(info.PluginName, 0, sizeof info.PluginName);
    std::memcpy(info.PluginName, identity.name.data(),
                std::min(identity.name.size(), sizeof info.PluginName));
    info.PluginType = identity.type;

    extendedInfo.PluginMajorVersion = static_cast<uint32_t>(identity.version & 0xFFFFFFFFu);
    extendedInfo.PluginMinorVersion = static_cast<uint32_t>(identity.version >> 32);
    // These pointers lead into this object's own strings and hold only while those strings live
    // unchanged.
    extendedInfo.Description = identity.description.c_str();
    extendedInfo.About = identity.about.c_str();
    extendedInfo.FreeFrameExtendedDataSize = 0;
    extendedInfo.FreeFrameExtendedDataBlock = nullptr;
    registered = this;
}

const CFFGLPluginInfo* GetRegisteredPluginInfo() {
    return registered;
}
