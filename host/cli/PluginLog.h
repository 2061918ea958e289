// Where the plug-in's log messages go: standard error, prefixed, unless the user asked for quiet.
#pragma once

namespace fxhost {
class PluginLibrary;
}

namespace fxhost::cli {

void RoutePluginLog(const PluginLibrary& library, bool quiet);

}  // namespace fxhost::cli
