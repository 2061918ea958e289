// fxhost: a headless FFGL host for previewing, rendering and testing an effect without a VJ application.
#include "Commands.h"
#include "PluginLog.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

int Run(int argc, char** argv) {
    CLI::App app{"fxhost: loads an FFGL 2.x plug-in, gives it a headless OpenGL context and renders with it"};
    app.require_subcommand(1);
    fxhost::cli::GlobalOptions global;
    fxhost::cli::AddQuietFlag(app, global);
    fxhost::cli::AddInfoCommand(app, global);
    fxhost::cli::AddRenderCommand(app, global);
    fxhost::cli::AddBenchCommand(app, global);
    fxhost::cli::AddSheetCommand(app, global);
    fxhost::cli::AddCompareCommand(app, global);
    fxhost::cli::AddPreviewCommand(app, global);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // ffmpeg runs beside fxhost over pipes: one that dies must make a write fail with an error we report,
    // not end fxhost without a word.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(fxhost::cli::CommandErrors(), "fxhost: error: %s\n", error.what());
    } catch (...) {
        std::fprintf(fxhost::cli::CommandErrors(), "fxhost: error: unknown failure\n");
    }
    return 1;
}
