#include "framework/SharedTargetPool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/GLContext.h"

namespace fx {

namespace {

// Hosts may drive instances of different contexts from different threads; the list itself must never change
// under two threads at once. GL work happens outside the lock.
struct Pool {
    std::mutex mutex;
    std::vector<SharedTarget*> entries;
};

Pool& ThePool() {
    static Pool pool;  // an object, not a heap pointer: unloading the library must not leak it
    return pool;
}

bool Matches(const SharedTarget& entry, const ffglex::ContextIdentity& context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.internalFormat == GL_RGBA8 && entry.target.IsReady();
}

}  // namespace

bool AcquireSharedTarget(SharedTargetHandle& handle, int width, int height) {
    // The frame's usual case: the target held since the last frame, in the same context. Checked by handle
    // alone, so no frame pays for the identity check (a context cannot die under a live instance's target).
    if (handle != nullptr && handle->context.handle == platform::CurrentGLContext() &&
        handle->width == width && handle->height == height && handle->target.IsReady())
        return true;
    const ffglex::ContextIdentity context = ffglex::CurrentContextIdentity();
    ReleaseSharedTarget(handle);
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (SharedTarget* entry : pool.entries) {
            if (Matches(*entry, context, width, height)) {
                ++entry->refCount;
                handle = entry;
                return true;
            }
        }
    }
    auto* entry = new SharedTarget();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->refCount = 1;
    if (!entry->target.Create(width, height, GL_RGBA8)) {
        delete entry;
        return false;
    }
    ffglex::RetainContext(context);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.entries.push_back(entry);
    }
    handle = entry;
    return true;
}

void ReleaseSharedTarget(SharedTargetHandle& handle) {
    SharedTarget* entry = handle;
    handle = nullptr;
    if (entry == nullptr) return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (entry->refCount-- >= 2) return;
        auto found = std::find(pool.entries.begin(), pool.entries.end(), entry);
        if (found != pool.entries.end()) pool.entries.erase(found);
    }
    // In the context that made it, now or when that context is next current.
    ffglex::DeleteInContext(entry->context, ffglex::GLObjectKind::Framebuffer,
                            entry->target.GetFramebufferId());
    ffglex::DeleteInContext(entry->context, ffglex::GLObjectKind::Texture, entry->target.GetTextureId());
    entry->target.Abandon();
    ffglex::ReleaseContext(entry->context);
    delete entry;
}

size_t SharedTargetCount() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.entries.size();
}

std::vector<SharedTargetView> SharedTargetEntries() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::vector<SharedTargetView> views;
    views.reserve(pool.entries.size());
    for (const SharedTarget* entry : pool.entries)
        views.push_back({entry, entry->context, entry->width, entry->height, entry->refCount});
    return views;
}

}  // namespace fx
