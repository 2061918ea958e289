/*
 * Makes scratch folders, splits files and strings into lines, counts live GL queries and builds a
 * test picture, each independent of the others.
 */
#include "tests/gl/DiagnosticsSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fxtest {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; on failure the
    // path stays empty.
    std::string pattern = (fs::temp_directory_path() / "fx-diagnostics-XXXXXX").string();
    path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TemporaryFolder::~TemporaryFolder() {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

int LiveQueryCount(GLuint limit) {
    int count = 0;
    // Name 0 is never a query, and a generated name counts only once a query has begun on it.
    for (GLuint name = 1; name <= limit; ++name)
        if (glIsQuery(name) == GL_TRUE) ++count;
    return count;
}

Picture OpaqueGradient(int width, int height) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Set(x, y, {static_cast<float>(x) / width, static_cast<float>(y) / height, 0.5f, 1.0f});
    return picture;
}

}  // namespace fxtest
