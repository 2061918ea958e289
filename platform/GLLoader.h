// The GL entry points beyond 1.1, loaded once per process with a context current.
#pragma once

namespace platform {

// Loads the entry points once (under a lock) and answers whether GL 4.1 is usable; after a success later
// calls load nothing.
bool EnsureGLLoaded();

}  // namespace platform
