// Which GL context a shared object belongs to, in a way a reused handle cannot fool, and deletion of GL
// objects in the context that owns them.
//
// A context's handle (EGLContext, GLXContext, HGLRC) may be handed out again once the host destroyed the
// context: keyed by the handle alone, a new context would be given a dead context's program names, which in
// it may name the host's own programs. So each context we keep objects in also holds a small marker of ours
// (a framebuffer with a 1 x 1 texture; framebuffers are never shared between contexts); the identity of a
// context is its handle and a serial that changes when the marker is not found in the context behind that
// handle.
//
// GL objects are deleted in the context that made them: when another context is current, the deletion
// waits until the owner is current again (DeletePendingForCurrentContext, run at the start of every call
// that does GL work).
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

namespace ffglex {

struct ContextIdentity {
    void* handle = nullptr;
    uint64_t serial = 0;

    bool operator==(const ContextIdentity& other) const {
        return handle == other.handle && serial == other.serial;
    }
    bool operator!=(const ContextIdentity& other) const { return !(*this == other); }
};

enum class GLObjectKind { Program, Texture, Framebuffer, Query };

// The identity of the context current on this thread (a null handle when none is). Needs no objects of
// ours in it: a context first seen gets its marker when it gains its first user.
ContextIdentity CurrentContextIdentity();
// The identity the current context gets when it is behind `handle`: CurrentContextIdentity() with the
// current handle. Tests use it to put a new context behind a dead one's handle.
ContextIdentity ContextIdentityBehind(void* handle);

// Users are the shared objects kept in a context; while it has any, its marker stays in it.
void RetainContext(const ContextIdentity& context);
void ReleaseContext(const ContextIdentity& context);

// Deletes the object now when `owner` is current, otherwise once it is. Objects of a context that is gone
// are forgotten without a GL call.
void DeleteInContext(const ContextIdentity& owner, GLObjectKind kind, GLuint name);
void DeletePendingForCurrentContext();

// For tests and diagnostics: deletions waiting for other contexts, and contexts with a marker.
size_t PendingDeletionCount();
size_t MarkedContextCount();

}  // namespace ffglex
