// The subcommands of fxhost. Each one adds itself to the application with its options and a callback that
// does the work; failures leave the callback as exceptions, which main turns into one line and exit code 1.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace fxhost::cli {

struct GlobalOptions {
    bool quiet = false;  // hides the plug-in's log lines and what it prints
};

// -q, --quiet, taken before the subcommand or after it.
void AddQuietFlag(CLI::App& app, GlobalOptions& global);
// --input FILE (a still, a video or an image sequence) and --demo NAME, which exclude each other.
void AddClipOptions(CLI::App& command, std::string& inputPath, std::string& demoName);

void AddInfoCommand(CLI::App& app, GlobalOptions& global);
void AddRenderCommand(CLI::App& app, GlobalOptions& global);
void AddBenchCommand(CLI::App& app, GlobalOptions& global);
void AddSheetCommand(CLI::App& app, GlobalOptions& global);
void AddCompareCommand(CLI::App& app, GlobalOptions& global);
void AddPreviewCommand(CLI::App& app, GlobalOptions& global);

}  // namespace fxhost::cli
