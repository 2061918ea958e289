// File status and opening by UTF-8 path on every platform; on Windows through the wide-character calls, so
// that names outside the ANSI code page (a user folder with accents or CJK characters) work.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Whether anything (a file or a folder) exists at the path.
bool FileExists(const std::string& utf8Path);

// Whether a folder exists at the path.
bool DirectoryExists(const std::string& utf8Path);

// Opens the file for appending bytes, creating it if needed; null on failure. Binary mode: the bytes
// written are the bytes stored, with no newline translation. The caller closes it with fclose.
std::FILE* OpenFileForAppend(const std::string& utf8Path);

}  // namespace platform
