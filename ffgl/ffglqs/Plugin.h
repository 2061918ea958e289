// The quick-start plug-in base: a parameter registry, one fragment text compiled into the main program at
// GL initialisation, the effect clock, and the per-frame upload of the standard and parameter uniforms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ffgl/FFGLPlugin.h"
#include "ffgl/ffglqs/Param.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace ffglqs {

// The main program's vertex text: i_uv is the quad's uv scaled into the visible part of the input.
extern const char* const kMainVertexText;
// The vertex text of internal passes: uv passed on unchanged.
extern const char* const kPassThroughVertexText;

class Plugin : public CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override = default;

    ffgl::FFResult InitGL(const ffgl::FFGLViewportStruct* viewport) override;
    ffgl::FFResult DeInitGL() override;
    ffgl::FFResult ProcessOpenGL(ffgl::ProcessOpenGLStruct* processData) override;

    // Run by InitGL once the main program and the quad exist.
    virtual ffgl::FFResult Init();
    // Run every frame between the uniform upload and Render.
    virtual void Update();
    virtual ffgl::FFResult Render(ffgl::ProcessOpenGLStruct* processData);
    // Run by DeInitGL after the main program and the quad are released.
    virtual void Clean();

    // The text compiled for a fragment body: the standard header, one float uniform per ranged or option
    // parameter, then the body.
    std::string BuildFragmentText(const std::string& body) const;
    const std::string& GetFragmentShader() const { return fragmentShaderText; }

    // Uploads time, deltaTime, frame, resolution, bpm, phase and every parameter to a bound program.
    void SendDefaultUniforms(ffglex::ShaderProgram& program);
    void SendParams(ffglex::ShaderProgram& program);

    float GetTime() const { return time; }
    float GetDeltaTime() const { return deltaTime; }
    int GetFrame() const { return frame; }

protected:
    void AddParam(std::shared_ptr<Param> param) { AddParamToList(std::move(param)); }
    void SetParamDisplayName(size_t index, std::string text);
    void SetFragmentShader(std::string text) { fragmentShaderText = std::move(text); }
    // The value of the named parameter, or the fallback when the effect has no such parameter.
    float GetParamValue(const std::string& name, float fallback) const;

    ffglex::ShaderProgram shader;
    ffglex::ScreenQuad quad;

private:
    void UpdateClock();

    std::string fragmentShaderText;
    float time = 0.0f;
    float deltaTime = 0.0f;
    float previousTime = 0.0f;
    int frame = 0;
    int64_t startTimeNanoseconds = 0;
};

// Whether FX_DEMO_CLOCK was set when the first frame of the process asked; remembered from then on.
bool DemoClockEnabled();

}  // namespace ffglqs
