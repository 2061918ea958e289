#include "glhelpers/ContextIdentity.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/GLContext.h"

namespace ffglex {

namespace {

struct PendingDeletion {
    GLObjectKind kind;
    GLuint name;
};

struct ContextRecord {
    void* handle = nullptr;
    uint64_t serial = 0;
    GLuint markerFramebuffer = 0;
    GLuint markerTexture = 0;
    int users = 0;
    std::vector<PendingDeletion> pending;
};

struct Registry {
    std::mutex mutex;
    std::vector<ContextRecord> records;
    uint64_t nextSerial = 1;
    // Records with deletions waiting or no users left: while there are none, the per-frame check returns
    // without taking the lock.
    std::atomic<size_t> unsettled{0};

    void Recount() {
        size_t count = 0;
        for (const ContextRecord& record : records)
            if (!record.pending.empty() || record.users <= 0) ++count;
        unsettled.store(count);
    }
};

Registry& TheRegistry() {
    static Registry registry;  // an object, not a heap pointer: unloading the library must not leak it
    return registry;
}

void DeleteNow(GLObjectKind kind, GLuint name) {
    switch (kind) {
        case GLObjectKind::Program:
            if (glIsProgram(name) == GL_TRUE) glDeleteProgram(name);
            break;
        case GLObjectKind::Texture:
            glDeleteTextures(1, &name);
            break;
        case GLObjectKind::Framebuffer:
            glDeleteFramebuffers(1, &name);
            break;
        case GLObjectKind::Query:
            glDeleteQueries(1, &name);
            break;
    }
}

// True when the context current now holds this record's marker: its framebuffer name with its texture at
// attachment 0. Framebuffers are per context, so a new context behind a reused handle does not.
bool MarkerPresent(const ContextRecord& record) {
    if (record.markerFramebuffer == 0 || glIsFramebuffer(record.markerFramebuffer) != GL_TRUE) return false;
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_FRAMEBUFFER, record.markerFramebuffer);
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_TEXTURE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return type == GL_TEXTURE && static_cast<GLuint>(name) == record.markerTexture;
}

void CreateMarker(ContextRecord& record) {
    GLint previousTexture = 0, draw = 0, read = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGenTextures(1, &record.markerTexture);
    glBindTexture(GL_TEXTURE_2D, record.markerTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glGenFramebuffers(1, &record.markerFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, record.markerFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.markerTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

// The record of the current context's handle, checked against the context; records whose context is gone
// are dropped without GL calls. Null when the handle has none. Under the registry's lock.
ContextRecord* CurrentRecord(Registry& registry, void* handle) {
    auto found = std::find_if(registry.records.begin(), registry.records.end(),
                              [&](const ContextRecord& record) { return record.handle == handle; });
    if (found == registry.records.end()) return nullptr;
    if (MarkerPresent(*found)) return &*found;
    registry.records.erase(found);  // a new context behind a dead one's handle
    return nullptr;
}

ContextRecord* RecordOf(Registry& registry, const ContextIdentity& context) {
    for (ContextRecord& record : registry.records)
        if (record.handle == context.handle && record.serial == context.serial) return &record;
    return nullptr;
}

// Deletes the record's pending objects and, when it has no users left, its marker and the record itself.
// The record's context must be current.
void Settle(Registry& registry, ContextRecord* record) {
    for (const PendingDeletion& deletion : record->pending) DeleteNow(deletion.kind, deletion.name);
    record->pending.clear();
    if (record->users > 0) return;
    glDeleteFramebuffers(1, &record->markerFramebuffer);
    glDeleteTextures(1, &record->markerTexture);
    registry.records.erase(registry.records.begin() + (record - registry.records.data()));
}

}  // namespace

ContextIdentity CurrentContextIdentity() {
    return ContextIdentityBehind(platform::CurrentGLContext());
}

ContextIdentity ContextIdentityBehind(void* handle) {
    if (handle == nullptr) return {};
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    ContextRecord* record = CurrentRecord(registry, handle);
    registry.Recount();
    if (record != nullptr) return {handle, record->serial};
    // Not marked yet: the serial this context will have once it gains a user.
    return {handle, registry.nextSerial};
}

void RetainContext(const ContextIdentity& context) {
    if (context.handle == nullptr) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (ContextRecord* record = RecordOf(registry, context)) {
        ++record->users;
        return;
    }
    // The first user; the context is current (an identity is taken and used within one call).
    ContextRecord record;
    record.handle = context.handle;
    record.serial = context.serial;
    record.users = 1;
    CreateMarker(record);
    registry.nextSerial = std::max(registry.nextSerial, context.serial + 1);
    registry.records.push_back(std::move(record));
}

void ReleaseContext(const ContextIdentity& context) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    ContextRecord* record = RecordOf(registry, context);
    if (record == nullptr) return;
    if (--record->users > 0) return;
    // Otherwise the marker goes when the context is next current.
    if (platform::CurrentGLContext() == context.handle && MarkerPresent(*record)) Settle(registry, record);
    registry.Recount();
}

void DeleteInContext(const ContextIdentity& owner, GLObjectKind kind, GLuint name) {
    if (name == 0 || owner.handle == nullptr) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    ContextRecord* record = RecordOf(registry, owner);
    if (record == nullptr) return;  // its context is gone, and the object with it
    if (platform::CurrentGLContext() == owner.handle && MarkerPresent(*record)) {
        DeleteNow(kind, name);
    } else {
        record->pending.push_back({kind, name});
        registry.Recount();
    }
}

void DeletePendingForCurrentContext() {
    Registry& registry = TheRegistry();
    if (registry.unsettled.load() == 0) return;
    void* handle = platform::CurrentGLContext();
    if (handle == nullptr) return;
    std::lock_guard<std::mutex> lock(registry.mutex);
    ContextRecord* record = CurrentRecord(registry, handle);
    if (record != nullptr && (!record->pending.empty() || record->users <= 0)) Settle(registry, record);
    registry.Recount();
}

size_t PendingDeletionCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    size_t count = 0;
    for (const ContextRecord& record : registry.records) count += record.pending.size();
    return count;
}

size_t MarkedContextCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.records.size();
}

}  // namespace ffglex
