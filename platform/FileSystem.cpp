/*
 * Tests paths and opens files for appending, taking UTF-8 names on each platform. Windows needs
 * them widened first, and an empty path counts as not found or not openable.
 */
#include "platform/FileSystem.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/Environment.h"
#else
#include <sys/stat.h>
#endif

namespace platform {

#if defined(_WIN32)
namespace {

// INVALID_FILE_ATTRIBUTES when nothing is there (or the path is empty or not convertible).
DWORD AttributesOf(const std::string& utf8Path) {
    const std::wstring widePath = Utf8ToWide(utf8Path);
    // Utf8ToWide returns an empty string when it cannot convert, so this covers both cases.
    if (widePath.empty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(widePath.c_str());
}

}  // namespace

bool FileExists(const std::string& utf8Path) {
    // Attributes exist for folders too, so a directory also answers true.
    return AttributesOf(utf8Path) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const std::string& utf8Path) {
    const DWORD attributes = AttributesOf(utf8Path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would report a missing
    // path as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::FILE* OpenFileForAppend(const std::string& utf8Path) {
    const std::wstring widePath = Utf8ToWide(utf8Path);
    if (widePath.empty()) return nullptr;
    // Creates a missing file and writes bytes without newline translation. The caller closes the
    // result, which is null on failure.
    return _wfopen(widePath.c_str(), L"ab");
}
#else
bool FileExists(const std::string& utf8Path) {
    struct stat status;
    // stat follows symbolic links, so a dangling link counts as missing.
    return !utf8Path.empty() && stat(utf8Path.c_str(), &status) == 0;
}

bool DirectoryExists(const std::string& utf8Path) {
    struct stat status;
    return !utf8Path.empty() && stat(utf8Path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE* OpenFileForAppend(const std::string& utf8Path) {
    if (utf8Path.empty()) return nullptr;
    return std::fopen(utf8Path.c_str(), "ab");
}
#endif

}  // namespace platform
