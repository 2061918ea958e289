// Render-size RGBA8 targets shared by the instances of one GL context. An instance clears, draws and
// consumes a shared target within one Render call, and Render calls of one context never interleave, so
// instances rendering at the same size can use one texture.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <vector>

#include "glhelpers/ContextIdentity.h"
#include "glhelpers/RenderTarget.h"

namespace fx {

struct SharedTarget {
    ffglex::ContextIdentity context;
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    int refCount = 0;
    ffglex::RenderTarget target;
};

using SharedTargetHandle = SharedTarget*;

// Points the handle at a valid shared target of exactly this size in the current context; false (handle
// null) when none can be created.
bool AcquireSharedTarget(SharedTargetHandle& handle, int width, int height);
// Drops the handle's reference (the handle becomes null); the last reference releases the target.
void ReleaseSharedTarget(SharedTargetHandle& handle);

// Entries in the pool, for diagnostics and tests.
size_t SharedTargetCount();

// What a test or a diagnostic may see of one entry: whose it is, its size and how many handles hold it.
struct SharedTargetView {
    const SharedTarget* entry;
    ffglex::ContextIdentity context;
    int width;
    int height;
    int refCount;
};
std::vector<SharedTargetView> SharedTargetEntries();

}  // namespace fx
