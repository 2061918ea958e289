#include "ffgl/FFGLPlugin.h"

#include <cmath>
#include <cstdio>

ffgl::FFResult CFFGLPlugin::InitGL(const ffgl::FFGLViewportStruct* viewport) {
    if (viewport == nullptr) return ffgl::kFail;
    currentViewport = *viewport;
    return ffgl::kSuccess;
}

ffgl::FFResult CFFGLPlugin::DeInitGL() {
    return ffgl::kSuccess;
}

const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
    const ffglqs::Param* param = GetParam(index);
    if (param == nullptr) return nullptr;
    // snprintf cuts at the buffer: 16 characters and the terminator.
    std::snprintf(displayText, sizeof displayText, "%f", static_cast<double>(param->GetValue()));
    return displayText;
}

ffgl::FFResult CFFGLPlugin::SetFloatParameter(uint32_t index, float value) {
    ffglqs::Param* param = GetParam(index);
    if (param == nullptr || param->GetType() == ffgl::kParamText) return ffgl::kFail;
    // A NaN or infinite value would reach the shaders and, through the temporal fields, every later frame.
    if (param->GetType() != ffgl::kParamOption && !std::isfinite(value)) return ffgl::kFail;
    param->SetValue(value);
    return ffgl::kSuccess;
}

ffgl::FFResult CFFGLPlugin::SetTextParameter(uint32_t, const char*) {
    return ffgl::kFail;  // this family has no text parameters
}

float CFFGLPlugin::GetFloatParameter(uint32_t index) {
    const ffglqs::Param* param = GetParam(index);
    return param == nullptr ? 0.0f : param->GetValue();
}

const char* CFFGLPlugin::GetTextParameter(uint32_t) {
    return nullptr;
}

ffgl::FFResult CFFGLPlugin::ProcessOpenGL(ffgl::ProcessOpenGLStruct*) {
    return ffgl::kFail;
}

ffgl::FFResult CFFGLPlugin::SetTime(double seconds) {
    // A time that is not a number would poison every clock and integrator downstream for good: the host's
    // last usable time stands instead.
    if (std::isfinite(seconds)) hostTime = seconds;
    return ffgl::kSuccess;
}

void CFFGLPlugin::SetBeatInfo(float beatsPerMinute, float phase) {
    if (!std::isfinite(beatsPerMinute) || !std::isfinite(phase)) return;
    bpm = beatsPerMinute;
    barPhase = phase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName = name != nullptr ? name : "";
    hostVersion = version != nullptr ? version : "";
}

void CFFGLPlugin::SetSampleRate(uint32_t rate) {
    sampleRate = rate;
}

ffgl::FFResult CFFGLPlugin::GetInputStatus(uint32_t inputIndex) {
    if (inputIndex >= GetPluginCaps(ffgl::kCapMaxInputFrames)) return ffgl::kFail;
    return 1;  // in use
}

ffgl::FFResult CFFGLPlugin::Resize(const ffgl::FFGLViewportStruct* viewport) {
    if (viewport == nullptr) return ffgl::kFail;
    currentViewport = *viewport;
    return ffgl::kSuccess;
}
