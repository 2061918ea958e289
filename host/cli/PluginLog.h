// Where the plug-in's messages go: its log callback to standard error, prefixed, and whatever it prints on
// standard output and standard error as it is; with quiet, all are dropped. fxhost's own results then go to
// CommandOutput(), its errors, warnings and progress bar to CommandErrors().
#pragma once

#include <cstdio>

namespace fxhost {
class PluginLibrary;
}

namespace fxhost::cli {

void RoutePluginLog(const PluginLibrary& library, bool quiet);

// Standard output as it was before quiet silenced it for the plug-in: where fxhost prints its results.
std::FILE* CommandOutput();
// Standard error as it was before quiet silenced it for the plug-in.
std::FILE* CommandErrors();

}  // namespace fxhost::cli
