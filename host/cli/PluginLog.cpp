#include "PluginLog.h"

#include "Commands.h"
#include "PluginLibrary.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define FXHOST_SANITIZED 1
#endif

namespace fxhost::cli {
namespace {

std::FILE* commandOutput = nullptr;
std::FILE* commandErrors = nullptr;

void WriteToStandardError(const char* message) {
    if (!message) return;
    const size_t length = std::strlen(message);
    // A progress bar may own the current line.
    std::fprintf(stderr, "\r[plug-in] %s%s", message, length && message[length - 1] == '\n' ? "" : "\n");
}

void Discard(const char*) {}

// Points `descriptor` at /dev/null, so what the plug-in prints there with its C runtime goes nowhere, and
// answers the original as a stream of fxhost's own (null when that fails: the plug-in's lines then stay
// visible, nothing is lost).
std::FILE* Silence(int descriptor) {
    const int original = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = original >= 0 && null >= 0 ? fdopen(original, "w") : nullptr;
    if (stream == nullptr) {
        if (original >= 0) close(original);
        if (null >= 0) close(null);
        return nullptr;
    }
    dup2(null, descriptor);
    close(null);
    return stream;
}

// Standard output and standard error both: the plug-in's stage timing lines, for one, go to standard
// error. Once per process.
void SilenceStandardStreams() {
    if (commandOutput == nullptr) {
        std::fflush(stdout);
        commandOutput = Silence(STDOUT_FILENO);
    }
    if (commandErrors == nullptr) {
        std::fflush(stderr);
        commandErrors = Silence(STDERR_FILENO);
        // Unbuffered like stderr, so that errors, warnings and the progress bar appear as they are written.
        if (commandErrors != nullptr) std::setvbuf(commandErrors, nullptr, _IONBF, 0);
#ifdef FXHOST_SANITIZED
        // In a sanitizer build the sanitizer's own reports (a leak, a crash of its leak tracer at exit) go on
        // to the real standard error, so that a quiet run that fails still says why.
        if (commandErrors != nullptr)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fileno(commandErrors))));
#endif
    }
}

}  // namespace

void RoutePluginLog(const PluginLibrary& library, bool quiet) {
    library.SetLogCallback(quiet ? Discard : WriteToStandardError);
    if (quiet) SilenceStandardStreams();
}

void AddQuietFlag(CLI::App& app, GlobalOptions& global) {
    app.add_flag("-q,--quiet", global.quiet, "Hide the plug-in's log messages and what it prints");
}

std::FILE* CommandOutput() {
    return commandOutput != nullptr ? commandOutput : stdout;
}

std::FILE* CommandErrors() {
    return commandErrors != nullptr ? commandErrors : stderr;
}

}  // namespace fxhost::cli
