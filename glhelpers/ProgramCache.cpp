#include "glhelpers/ProgramCache.h"

namespace ffglex {

ProgramCache& ProgramCache::Instance() {
    // Destroyed when the library is unloaded; hosts release their instances before that, and a heap
    // singleton would leak once per load.
    static ProgramCache cache;
    return cache;
}

std::string ProgramCache::MakeKey(const std::string& vertex, const std::string& geometry,
                                  const std::string& fragment, const std::vector<std::string>& varyings) {
    std::string key;
    key.reserve(vertex.size() + geometry.size() + fragment.size() + 3);
    key += vertex;
    key += '\x01';
    key += geometry;
    key += '\x01';
    key += fragment;
    key += '\x01';
    for (const std::string& name : varyings) {
        key += name;
        key += '\x02';
    }
    return key;
}

ProgramCache::Entry* ProgramCache::Acquire(const ContextIdentity& context, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    for (Entry& entry : entries) {
        // A program deleted behind the cache's back is never handed out again.
        if (entry.context == context && entry.key == key && glIsProgram(entry.program) == GL_TRUE) {
            ++entry.referenceCount;
            return &entry;
        }
    }
    return nullptr;
}

ProgramCache::Entry* ProgramCache::Insert(const ContextIdentity& context, std::string key, GLuint program) {
    RetainContext(context);
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(Entry{context, std::move(key), program, 1});
    return &entries.back();
}

void ProgramCache::Release(Entry* entry) {
    GLuint program = 0;
    ContextIdentity context;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--entry->referenceCount > 0) return;
        program = entry->program;
        context = entry->context;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (&*it == entry) {
                entries.erase(it);
                break;
            }
        }
    }
    // Never in whatever context happens to be current: there the name may be another program.
    DeleteInContext(context, GLObjectKind::Program, program);
    ReleaseContext(context);
}

std::vector<ProgramCache::EntryView> ProgramCache::Entries() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<EntryView> views;
    views.reserve(entries.size());
    for (const Entry& entry : entries) views.push_back({entry.context, entry.program, entry.referenceCount});
    return views;
}

}  // namespace ffglex
