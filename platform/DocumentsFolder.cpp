#include "platform/DocumentsFolder.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#if defined(_WIN32)
#include <windows.h>

#include <shlobj.h>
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
#else
std::optional<std::string> DocumentsFolder() {
    std::optional<std::string> home = GetEnvironmentVariable("HOME");
    if (!home || home->empty()) return std::nullopt;
    while (home->size() > 1 && home->back() == '/') home->pop_back();
    const std::string documents = (*home == "/" ? std::string() : *home) + "/Documents";
    if (DirectoryExists(documents)) return documents;
    return home;
}
#endif

}  // namespace platform
