#include "PluginLog.h"

#include "PluginLibrary.h"

#include <cstdio>
#include <cstring>

namespace fxhost::cli {
namespace {

void WriteToStandardError(const char* message) {
    if (!message) return;
    const size_t length = std::strlen(message);
    // A progress bar may own the current line.
    std::fprintf(stderr, "\r[plug-in] %s%s", message, length && message[length - 1] == '\n' ? "" : "\n");
}

void Discard(const char*) {}

}  // namespace

void RoutePluginLog(const PluginLibrary& library, bool quiet) {
    library.SetLogCallback(quiet ? Discard : WriteToStandardError);
}

}  // namespace fxhost::cli
