// What every plug-in instance knows without a GL context: its parameter list and its capabilities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/ffglqs/Param.h"

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;
    virtual ~CFFGLPluginManager() = default;

    size_t GetNumParams() const { return params.size(); }
    // Null for an index beyond the list.
    ffglqs::Param* GetParam(size_t index) const;
    // Null when no parameter has that exact name.
    ffglqs::Param* FindParam(const std::string& name) const;
    int FindParamIndex(const std::string& name) const;

    // The answer to the FFGL capability query.
    uint32_t GetPluginCaps(uint32_t capability) const;

protected:
    // Adds a parameter; its index is the order of adding.
    void AddParamToList(std::shared_ptr<ffglqs::Param> param) { params.push_back(std::move(param)); }
    void SetMinInputs(uint32_t count) { minInputs = count; }
    void SetMaxInputs(uint32_t count) { maxInputs = count; }
    void SetTimeSupported(bool supported) { timeSupported = supported; }
    void SetTopLeftTextureOrientationSupported(bool supported) { topLeftSupported = supported; }

private:
    std::vector<std::shared_ptr<ffglqs::Param>> params;
    uint32_t minInputs = 0;
    uint32_t maxInputs = 0;
    bool timeSupported = true;
    bool topLeftSupported = false;
};
