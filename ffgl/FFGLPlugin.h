// One host instance: the per-instance calls of the FFGL dispatch land on these virtual operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ffgl/FFGLPluginManager.h"
#include "ffgl/FFGLTypes.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin() = default;
    ~CFFGLPlugin() override = default;

    virtual ffgl::FFResult InitGL(const ffgl::FFGLViewportStruct* viewport);
    virtual ffgl::FFResult DeInitGL();
    // The current value as text ("%f", at most 16 characters); null for an unknown index.
    virtual const char* GetParameterDisplay(uint32_t index);
    virtual ffgl::FFResult SetFloatParameter(uint32_t index, float value);
    virtual ffgl::FFResult SetTextParameter(uint32_t index, const char* value);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);
    virtual ffgl::FFResult ProcessOpenGL(ffgl::ProcessOpenGLStruct* processData);
    virtual ffgl::FFResult SetTime(double seconds);
    virtual void SetBeatInfo(float beatsPerMinute, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(uint32_t sampleRate);
    virtual ffgl::FFResult GetInputStatus(uint32_t inputIndex);
    virtual ffgl::FFResult Resize(const ffgl::FFGLViewportStruct* viewport);

    void SetConnected(bool connected) { isConnected = connected; }
    bool IsConnected() const { return isConnected; }
    const ffgl::FFGLViewportStruct& GetViewport() const { return currentViewport; }
    double GetHostTime() const { return hostTime; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }

protected:
    ffgl::FFGLViewportStruct currentViewport{0, 0, 0, 0};
    double hostTime = 0.0;
    // Hosts send beat info from their clock thread while another thread renders.
    std::atomic<float> bpm{120.0f};
    std::atomic<float> barPhase{0.0f};
    std::string hostName;
    std::string hostVersion;
    uint32_t sampleRate = 0;

private:
    bool isConnected = false;
    char displayText[17] = {};
};
