/*
 * Loads a plug-in build, makes configured instances of it and times single frames for the bench. A
 * Build from LoadBuild supplies the parameter table MakeInstance uses to turn setting texts into
 * values, and the instance goes back through DeleteInstance. For each frame, BenchPictures::Show
 * must come before TimedFrame, which draws whatever input the renderer holds. Failures are thrown
 * as exceptions that name the build's path.
 */
#include "BenchRunners.h"

#include "PluginLog.h"

#include "DemoClip.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace fxhost::cli {
namespace {

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::unique_ptr<Build> LoadBuild(const std::string& path, const std::string& loadPath, bool quiet) {
    auto build = std::make_unique<Build>();
    build->path = path;
    build->library = PluginLibrary::Open(loadPath);
    // Routed before Initialise, so what the plug-in logs while starting up already follows
    // `quiet`.
    RoutePluginLog(build->library, quiet);
    if (build->library.Initialise() != ffgl::kSuccess)
        throw std::runtime_error(path + ": the plug-in failed to initialise");
    build->parameters = ParameterTable::Read(build->library);
    return build;
}

void* MakeInstance(const Configuration& configuration, FrameRenderer& renderer, bool namePath) {
    const Build& build = *configuration.build;
    // All settings are parsed before the instance exists, so a bad one throws with nothing to
    // clean up.
    std::vector<ParameterTable::Assignment> assignments;
    try {
        for (const std::string& text : configuration.settings)
            assignments.push_back(build.parameters.ParseAssignment(text));
    } catch (const std::exception& error) {
        if (!namePath) throw;
        throw std::runtime_error(build.path + ": " + error.what());
    }
    renderer.BindHostState();
    void* instance = build.library.Instantiate(renderer.Viewport());
    if (instance == nullptr)
        throw std::runtime_error(build.path + ": the plug-in could not create an instance at " +
                                 std::to_string(renderer.OutputWidth()) + "x" +
                                 std::to_string(renderer.OutputHeight()));
    for (const ParameterTable::Assignment& assignment : assignments) {
        if (build.library.SetParameter(instance, assignment.parameter->index, assignment.value) ==
            ffgl::kSuccess)
            continue;
        // The caller never receives the pointer when this throws, so the instance is deleted here.
        build.library.Deinstantiate(instance);
        throw std::runtime_error(build.path + ": the plug-in refused the value for " +
                                 assignment.parameter->name);
    }
    return instance;
}

void DeleteInstance(const Build& build, void* instance, const FrameRenderer& renderer) {
    renderer.BindHostState();
    build.library.Deinstantiate(instance);
}

BenchPictures::BenchPictures(const FrameSize& size, int frames, double fps) : fps_(fps) {
    const auto clip = DemoClip::Named("dancer");
    // At most 8 pictures are made, however long the run. `frames` must be at least 1, because Show
    // takes a remainder by the picture count.
    for (int i = 0; i < std::min(frames, 8); ++i)
        pictures_.push_back(clip->Frame(i, i / fps, size.width, size.height));
}

double BenchPictures::Show(int frame, FrameRenderer& renderer) const {
    // Pictures repeat but time runs on: with 8 pictures at 30 fps, frame 10 shows picture 2 and
    // answers 0.333 s.
    renderer.SetInput(pictures_[static_cast<size_t>(frame) % pictures_.size()]);
    return frame / fps_;
}

double TimedFrame(const Runner& runner, double seconds, FrameRenderer& renderer, CopyPass& copy) {
    if (runner.build != nullptr) runner.build->library.SetTime(runner.instance, seconds);
    renderer.BindHostState();
    // Finishes earlier GL work, such as the picture's upload, before the clock starts.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    if (runner.build != nullptr) {
        if (renderer.Process(runner.build->library, runner.instance) != ffgl::kSuccess)
            throw std::runtime_error(runner.build->path + ": the plug-in answered failure");
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const ffgl::FFGLTextureStruct input = renderer.InputTexture();
        // The picture may fill only part of its texture, so the used share is passed: 320 of 512
        // texels gives 0.625.
        copy.Draw(input.Handle, static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                  static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    }
    // GL calls may return before their work is done; without this wait, only the submission would
    // be timed.
    glFinish();
    return Milliseconds(start);
}

std::string FormatNumber(const char* format, double value) {
    // snprintf cuts the result at 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace fxhost::cli
