// Process-wide cache of linked GL programs, shared per GL context by every holder that asks for the same
// sources. Entries are reference-counted; the list is only touched under its mutex.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "glhelpers/ContextIdentity.h"

namespace ffglex {

class ProgramCache {
public:
    struct Entry {
        ContextIdentity context;
        std::string key;
        GLuint program = 0;
        int referenceCount = 0;
    };

    // What a test or a diagnostic may see of one entry.
    struct EntryView {
        ContextIdentity context;
        GLuint program;
        int referenceCount;
    };

    static ProgramCache& Instance();

    // The key of a set of sources: each text followed by byte 1, then each varying followed by byte 2.
    static std::string MakeKey(const std::string& vertex, const std::string& geometry,
                               const std::string& fragment, const std::vector<std::string>& varyings);

    // The first entry of this context with this key whose program still exists, with its count raised;
    // null when there is none. Needs the context current.
    Entry* Acquire(const ContextIdentity& context, const std::string& key);
    // Appends a new entry with count 1 for a freshly linked program. Needs the context current.
    Entry* Insert(const ContextIdentity& context, std::string key, GLuint program);
    // Drops one reference; the last one removes the entry and deletes its program in its own context (now,
    // or when that context is next current).
    void Release(Entry* entry);

    std::vector<EntryView> Entries() const;

private:
    ProgramCache() = default;

    mutable std::mutex mutex;
    std::list<Entry> entries;  // list: entries keep their address while others come and go
};

}  // namespace ffglex
