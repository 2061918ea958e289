// The plug-in's identity as the host reads it, and the factory that makes instances. One registration per
// library, made by a static object while the library loads.
#pragma once

#include <cstdint>
#include <string>

#include "ffgl/FFGLTypes.h"

class CFFGLPlugin;

class CFFGLPluginInfo {
public:
    using FactoryMethod = ffgl::FFResult (*)(CFFGLPlugin** instance);

    struct Identity {
        FactoryMethod factory = nullptr;
        std::string id;  // four characters
        std::string name;
        uint32_t apiMajor = 2;
        uint32_t apiMinor = 1;
        uint64_t version = 0;  // low 32 bits major, high 32 bits minor
        uint32_t type = ffgl::kTypeEffect;
        std::string description;
        std::string about;
    };

    explicit CFFGLPluginInfo(Identity identity);

    const ffgl::PluginInfoStruct* GetPluginInfo() const { return &info; }
    const ffgl::PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
    FactoryMethod GetFactory() const { return identity.factory; }

private:
    Identity identity;  // keeps the description and about texts alive for the library's lifetime
    ffgl::PluginInfoStruct info{};
    ffgl::PluginExtendedInfoStruct extendedInfo{};
};

// The registration made while the library loads; null before it (and in a library without one).
const CFFGLPluginInfo* GetRegisteredPluginInfo();
