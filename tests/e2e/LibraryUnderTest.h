// The libraries the GL end-to-end tests run against: the real plug-in, and our pass-through fixture, which
// shows that a failure is the plug-in's and not the host's or the test's.
#pragma once

#include "TestPaths.h"

#include <ostream>
#include <string>

namespace fxhost::test {

struct LibraryUnderTest {
    std::string name;
    std::string path;
};

inline const LibraryUnderTest kLibrariesUnderTest[] = {
    {"Zorb_Spotwhirl", kPluginPath},
    {"PassThrough", kPassThroughPath},
};

inline std::ostream& operator<<(std::ostream& out, const LibraryUnderTest& library) {
    return out << library.name;
}

}  // namespace fxhost::test
