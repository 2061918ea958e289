#include "PluginLog.h"

#include "Commands.h"
#include "PluginLibrary.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace fxhost::cli {
namespace {

std::FILE* commandOutput = nullptr;

void WriteToStandardError(const char* message) {
    if (!message) return;
    const size_t length = std::strlen(message);
    // A progress bar may own the current line.
    std::fprintf(stderr, "\r[plug-in] %s%s", message, length && message[length - 1] == '\n' ? "" : "\n");
}

void Discard(const char*) {}

// Points file descriptor 1 at /dev/null, so what the plug-in prints with its C runtime goes nowhere, and
// keeps the original as fxhost's own output. Once per process.
void SilenceStandardOutput() {
    if (commandOutput != nullptr) return;
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (original < 0 || null < 0) {
        if (original >= 0) close(original);
        if (null >= 0) close(null);
        return;  // then the plug-in's lines stay visible: nothing is lost
    }
    commandOutput = fdopen(original, "w");
    if (commandOutput == nullptr) {
        close(original);
        close(null);
        return;
    }
    dup2(null, STDOUT_FILENO);
    close(null);
}

}  // namespace

void RoutePluginLog(const PluginLibrary& library, bool quiet) {
    library.SetLogCallback(quiet ? Discard : WriteToStandardError);
    if (quiet) SilenceStandardOutput();
}

void AddQuietFlag(CLI::App& app, GlobalOptions& global) {
    app.add_flag("-q,--quiet", global.quiet, "Hide the plug-in's log messages and what it prints");
}

std::FILE* CommandOutput() {
    return commandOutput != nullptr ? commandOutput : stdout;
}

}  // namespace fxhost::cli
