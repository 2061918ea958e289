// The parts fxhost bench is made of: builds of a plug-in loaded side by side, configurations (a build with a
// set of settings), their instances, the clip's pictures and one timed frame of an instance or of the
// host's copy pass. Every frame is fenced with glFinish before and after and timed on the CPU clock, because
// GL timer queries do not include a software rasteriser's work.
#pragma once

#include "CopyPass.h"
#include "FrameRenderer.h"
#include "FrameSize.h"
#include "Image.h"
#include "ParameterTable.h"
#include "PluginLibrary.h"

#include <memory>
#include <string>
#include <vector>

namespace fxhost::cli {

// A build of the plug-in, loaded and initialised, with its own parameter table: two builds may differ.
struct Build {
    std::string path;  // as given
    PluginLibrary library;
    ParameterTable parameters;
};

// A build with a set of settings.
struct Configuration {
    std::string name;
    const Build* build = nullptr;
    std::vector<std::string> settings;
};

// What takes turns in a round: an instance of a configuration, or the host's copy pass (no build).
struct Runner {
    std::string name;
    const Build* build = nullptr;
    void* instance = nullptr;
};

// Loads `loadPath` (the build's file at `path`, or a copy of it), routes its log and initialises it.
std::unique_ptr<Build> LoadBuild(const std::string& path, const std::string& loadPath, bool quiet);

// An instance of the configuration at the renderer's size with its settings sent; the caller deletes it.
// Settings the build does not know fail with the build's path in front when `namePath`.
void* MakeInstance(const Configuration& configuration, FrameRenderer& renderer, bool namePath);
void DeleteInstance(const Build& build, void* instance, const FrameRenderer& renderer);

// The frames every runner draws, made before timing starts: only the GL work is measured.
class BenchPictures {
public:
    BenchPictures(const FrameSize& size, int frames, double fps);
    // Uploads frame `frame`'s picture and answers its host time.
    double Show(int frame, FrameRenderer& renderer) const;

private:
    std::vector<Image> pictures_;
    double fps_;
};

// One frame of the runner in milliseconds, fenced before and after; throws when the plug-in answers failure.
// The copy pass binds and clears as FrameRenderer::Process does for a plug-in.
double TimedFrame(const Runner& runner, double seconds, FrameRenderer& renderer, CopyPass& copy);

// A number as printf's `format` writes it.
std::string FormatNumber(const char* format, double value);

}  // namespace fxhost::cli
