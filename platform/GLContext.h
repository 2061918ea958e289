// The handle of the GL context current on the calling thread, used as a key for per-context sharing.
#pragma once

namespace platform {

// Null when no context is current.
void* CurrentGLContext();

}  // namespace platform
