// The subcommands of fxhost. Each one adds itself to the application with its options and a callback that
// does the work; failures leave the callback as exceptions, which main turns into one line and exit code 1.
#pragma once

namespace CLI {
class App;
}

namespace fxhost::cli {

struct GlobalOptions {
    bool quiet = false;  // hides the plug-in's log lines and what it prints
};

// -q, --quiet, taken before the subcommand or after it.
void AddQuietFlag(CLI::App& app, GlobalOptions& global);

void AddInfoCommand(CLI::App& app, GlobalOptions& global);
void AddRenderCommand(CLI::App& app, GlobalOptions& global);
void AddBenchCommand(CLI::App& app, GlobalOptions& global);
void AddSheetCommand(CLI::App& app, GlobalOptions& global);
void AddCompareCommand(CLI::App& app, GlobalOptions& global);
void AddPreviewCommand(CLI::App& app, GlobalOptions& global);

}  // namespace fxhost::cli
