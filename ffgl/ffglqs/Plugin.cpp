/*
 * Compiles an effect's fragment text behind a fixed header and feeds it a clock and parameter
 * values each frame. InitGL builds the program and the quad before calling Init; ProcessOpenGL
 * then steps the clock, uploads uniforms, and calls Update and Render. The parameter list links
 * the two halves: it supplies the uniform declarations at compile time and their values per frame.
 */
#include "ffgl/ffglqs/Plugin.h"

#include "glhelpers/GuestState.h"

#include <cmath>

#include "glhelpers/ContextIdentity.h"
#include "glhelpers/ScopedBindings.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace ffglqs {

// maxUV is not among the uniforms uploaded here, so the drawing code sets it: a picture 1920
// texels wide in a 2048-wide texture needs 0.9375.
const char* const kMainVertexText = R"(#version 410 core
uniform vec2 maxUV;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
)";

const char* const kPassThroughVertexText = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
)";

namespace {
// GLSL wants #version ahead of all other code, so this text comes first and a body brings none of
// its own.
const char* const kFragmentHeader = R"(#version 410 core
out vec4 fragColor;
uniform vec2 resolution;
uniform float time;
uniform float deltaTime;
uniform int frame;
uniform float bpm;
uniform float phase;
in vec2 i_uv;
uniform sampler2D inputTexture;
)";
}  // namespace

bool DemoClockEnabled() {
    // Read once per process: only the variable's presence counts, not its content.
    static const bool enabled = platform::GetEnvironmentVariable("FX_DEMO_CLOCK").has_value();
    return enabled;
}

Plugin::Plugin() : startTimeNanoseconds(platform::WallClockNanoseconds()) {}

std::string Plugin::BuildFragmentText(const std::string& body) const {
    std::string text = kFragmentHeader;
    for (size_t i = 0; i < GetNumParams(); ++i) {
        const Param* param = GetParam(i);
        if (param->IsFloatUniform()) text += "uniform float " + param->GetName() + ";\n";
    }
    text += body;
    return text;
}

ffgl::FFResult Plugin::InitGL(const ffgl::FFGLViewportStruct* viewport) {
    if (viewport == nullptr) return ffgl::kFail;
    ffglex::DeletePendingForCurrentContext();
    // The text declares the parameters registered by now; one added later has no uniform until the
    // next InitGL.
    if (!shader.Compile(kMainVertexText, BuildFragmentText(fragmentShaderText))) return ffgl::kFail;
    if (!quad.Initialise()) return ffgl::kFail;
    // Init may size things by the viewport.
    currentViewport = *viewport;
    if (Init() != ffgl::kSuccess) return ffgl::kFail;
    return ffgl::kSuccess;
}

ffgl::FFResult Plugin::DeInitGL() {
    ffglex::DeletePendingForCurrentContext();
    shader.Release();
    quad.Release();
    Clean();
    return ffgl::kSuccess;
}

ffgl::FFResult Plugin::ProcessOpenGL(ffgl::ProcessOpenGLStruct* processData) {
    const ffglex::ScopedGuestState guest;
    ffglex::DeletePendingForCurrentContext();
    UpdateClock();
    if (!shader.IsReady()) return ffgl::kFail;
    ffglex::ScopedShaderBinding binding(shader.GetProgramId());
    SendDefaultUniforms(shader);
    SendParams(shader);
    // A parameter changed in Update has missed this frame's upload above.
    Update();
    return Render(processData);
}

ffgl::FFResult Plugin::Init() {
    return ffgl::kSuccess;
}
void Plugin::Update() {}
ffgl::FFResult Plugin::Render(ffgl::ProcessOpenGLStruct*) {
    return ffgl::kSuccess;
}
void Plugin::Clean() {}

void Plugin::SendDefaultUniforms(ffglex::ShaderProgram& program) {
    program.Set("time", time);
    program.Set("deltaTime", deltaTime);
    program.Set("frame", frame);
    program.Set("resolution", static_cast<float>(currentViewport.width),
                static_cast<float>(currentViewport.height));
    program.Set("bpm", GetBpm());
    program.Set("phase", GetBarPhase());
}

void Plugin::SendParams(ffglex::ShaderProgram& program) {
    for (size_t i = 0; i < GetNumParams(); ++i) {
        const Param* param = GetParam(i);
        // Same test as in BuildFragmentText, so each value sent has its declaration there.
        if (param->IsFloatUniform()) program.Set(param->GetName().c_str(), param->GetValue());
    }
}

void Plugin::SetParamDisplayName(size_t index, std::string text) {
    if (Param* param = GetParam(index)) param->SetDisplayName(std::move(text));
}

float Plugin::GetParamValue(const std::string& name, float fallback) const {
    const Param* param = FindParam(name);
    return param == nullptr ? fallback : param->GetValue();
}

void Plugin::UpdateClock() {
    ++frame;
    if (DemoClockEnabled()) {
        // The effect follows the host's clock, restarting every 4096 s so single precision keeps its detail.
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        time = t;
        float step = t - previousTime;
        if (step > 0.25f) step = 0.25f;
        // The wrap from 4096 to 0 makes the step negative, which gives 0, as does NaN, because its
        // comparison is false. A jump from 10 to 12 was cut to 0.25 above.
        if (!(step > 0.0f)) step = 0.0f;
        deltaTime = step;
        previousTime = t;
        return;
    }
    const int64_t elapsed = platform::WallClockNanoseconds() - startTimeNanoseconds;
    // Divides as double before narrowing: 1500000000 ns gives 1500 ms, then 1.5 s. previousTime
    // starts at 0, so the first deltaTime is the time since construction.
    const float t = static_cast<float>(static_cast<double>(elapsed) / 1000000.0 / 1000.0);
    deltaTime = t - previousTime;
    previousTime = t;
    time = t;
}

}  // namespace ffglqs
