// The options every command that plays a clip through the plug-in takes for what it feeds.
#include "Commands.h"

#include <CLI/CLI.hpp>

namespace fxhost::cli {

void AddClipOptions(CLI::App& command, std::string& inputPath, std::string& demoName) {
    auto* input = command.add_option(
        "--input", inputPath,
        "An image fed as every frame, or a video or image sequence (frames_%04d.png) FFmpeg reads");
    command.add_option("--demo", demoName, "A built-in clip: dancer, scene or street")
        ->capture_default_str()
        ->excludes(input);
}

}  // namespace fxhost::cli
