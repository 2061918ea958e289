// Shared by the diagnostics tests: temporary folders, the lines of a file or of standard error, and the
// query objects alive in the current context.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "tests/gl/TestHost.h"

namespace fxtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// The file's lines without their newline; none when it does not exist.
std::vector<std::string> FileLines(const std::string& path);
// The text's lines without their newline.
std::vector<std::string> TextLines(const std::string& text);

// Query names within [1, limit] that are query objects in the current context.
int LiveQueryCount(GLuint limit = 256);

// An opaque picture with a colourful gradient.
Picture OpaqueGradient(int width, int height);

}  // namespace fxtest
