#include "platform/DocumentsFolder.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#if defined(_WIN32)
#include <windows.h>

#include <shlobj.h>
// windows.h maps the name to its A/W variant, which would rename our own function in this file.
#undef GetEnvironmentVariable
#else
#include <cstdio>
#endif

namespace platform {

#if defined(_WIN32)
namespace {

// Loads a DLL from the system folder only. The default search order starts with the host application's
// folder, so a planted shell32.dll there would run inside the host.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    // Systems without the search flags (Windows 7 lacking KB2533623) reject them: give the full path.
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Looked up at run time so that the DLL's import table stays free of shell32 (and of what it pulls in).
using SHGetFolderPathWFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

}  // namespace

std::optional<std::string> DocumentsFolder() {
    HMODULE shell = LoadSystemLibrary(L"shell32.dll");
    if (shell == nullptr) return std::nullopt;
    auto getFolderPath = reinterpret_cast<SHGetFolderPathWFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    std::optional<std::string> folder;
    wchar_t path[MAX_PATH] = {};
    if (getFolderPath != nullptr &&
        SUCCEEDED(getFolderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)) &&
        path[0] != 0) {
        const std::string utf8 = WideToUtf8(path);
        if (!utf8.empty()) folder = utf8;
    }
    FreeLibrary(shell);
    return folder;
}

namespace {

// The variable's value without trailing separators; nothing when it is missing or empty (an empty value
// would turn the folder into one at the root of the current drive).
std::optional<std::string> FolderVariable(const char* name) {
    std::optional<std::string> value = GetEnvironmentVariable(name);
    while (value && !value->empty() && (value->back() == '\\' || value->back() == '/')) value->pop_back();
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string> DocumentsFolderCandidates() {
    std::vector<std::string> candidates;
    if (std::optional<std::string> shell = DocumentsFolder()) {
        while (shell->size() > 3 && shell->back() == '\\') shell->pop_back();
        candidates.push_back(*shell);
    }
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        if (std::optional<std::string> root = FolderVariable(name))
            candidates.push_back(*root + "\\Documents");
    }
    return candidates;
}
#else
std::optional<std::string> DocumentsFolder() {
    std::optional<std::string> home = GetEnvironmentVariable("HOME");
    if (!home || home->empty()) return std::nullopt;
    while (home->size() > 1 && home->back() == '/') home->pop_back();
    const std::string documents = (*home == "/" ? std::string() : *home) + "/Documents";
    if (DirectoryExists(documents)) return documents;
    return home;
}

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of an assignment `KEY="value"` (backslash escapes the next character); empty when the line is
// not one to `key`, is a comment or has no closing quote.
std::string QuotedValueOf(const std::string& line, const std::string& key) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) return {};
    at = line.find_first_not_of(" \t", at + key.size());
    if (at == std::string::npos || line[at] != '=') return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"') return {};
    std::string value;
    for (size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '"') return value;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return {};
}

// XDG_DOCUMENTS_DIR as user-dirs.dirs writes it: "$HOME/..." or an absolute path, in double quotes. $HOME
// at the start is the only expansion: the file names a folder, nothing in it is run or looked up. A
// relative path, or $HOME without a home (`home` empty), gives nothing; the last valid assignment holds.
std::string UserDirsDocuments(const std::string& configHome, const std::string& home) {
    std::FILE* file = std::fopen((configHome + "/user-dirs.dirs").c_str(), "rb");
    if (file == nullptr) return {};
    std::string text;
    char buffer[1024];
    size_t count = 0;
    // A settings file is small; a huge one is not read past this.
    while (text.size() < 65536 && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);

    const std::string homePrefix = "$HOME";
    std::string found;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string value = QuotedValueOf(text.substr(lineStart, lineEnd - lineStart), "XDG_DOCUMENTS_DIR");
        lineStart = lineEnd + 1;
        if (value.compare(0, homePrefix.size(), homePrefix) == 0 &&
            (value.size() == homePrefix.size() || value[homePrefix.size()] == '/')) {
            if (home.empty()) continue;
            value = (home == "/" ? std::string() : home) + value.substr(homePrefix.size());
        }
        if (value.empty() || value[0] != '/') continue;
        found = WithoutTrailingSlashes(value);
    }
    return found;
}

}  // namespace

std::vector<std::string> DocumentsFolderCandidates() {
    const std::string home = WithoutTrailingSlashes(GetEnvironmentVariable("HOME").value_or(std::string()));
    const std::string homeRoot = home == "/" ? std::string() : home;

    // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
    std::string configHome = GetEnvironmentVariable("XDG_CONFIG_HOME").value_or(std::string());
    if (configHome.empty() || configHome[0] != '/')
        configHome = home.empty() ? std::string() : homeRoot + "/.config";

    std::vector<std::string> candidates;
    if (!configHome.empty()) {
        const std::string documents = UserDirsDocuments(configHome, home);
        if (!documents.empty()) candidates.push_back(documents);
    }
    if (!home.empty()) candidates.push_back(homeRoot + "/Documents");
    return candidates;
}
#endif

}  // namespace platform
