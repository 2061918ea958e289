// The host's own GL entry points, loaded once per process with GLEW.
#pragma once

namespace fxhost {

// Loads every GL entry point with the calling thread's current context. Safe to call from any number of
// contexts and threads: the work happens once. Throws std::runtime_error when GL 4.1 is not available.
void LoadGlEntryPoints();

}  // namespace fxhost
