/*
 * Reads environment variables as UTF-8, keeping a missing variable (nullopt) apart from an empty
 * one. Windows stores them as UTF-16, so there the name is widened for the call and the value
 * narrowed again, and both converters measure the result before filling it.
 */
#include "platform/Environment.h"

#if defined(_WIN32)
#include <windows.h>

#include <vector>
// windows.h maps the name to its A/W variant, which would rename our function in this file only.
#undef GetEnvironmentVariable
#else
#include <cstdlib>
#endif

namespace platform {

#if defined(_WIN32)
// Text that is not valid UTF-8 is taken in the system's ANSI code page rather than dropped.
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of being replaced, and that
    // failure is what selects the ANSI code page.
    int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (count <= 0) {
        codePage = CP_ACP;
        count = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
        if (count <= 0) return {};
    }
    std::wstring wide(static_cast<size_t>(count), L'\0');
    // Same code page and flags as the measuring call, so that count still fits.
    MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), size,
                        wide.data(), count);
    return wide;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string utf8(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

std::optional<std::string> GetEnvironmentVariable(const char* name) {
    const std::wstring wideName = Utf8ToWide(name);
    // Without a buffer the call returns the size including the terminator: 4 for "abc".
    const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        // Zero alone does not tell a missing variable from another outcome; only this error code
        // means missing, the rest reads as empty.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), buffer.data(), needed);
    // On success the length leaves out the terminator, 3 for "abc", so none ends up in the string.
    return WideToUtf8(std::wstring(buffer.data(), length));
}
#else
std::optional<std::string> GetEnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied because later changes to the environment may invalidate getenv's pointer.
    return std::string(value);
}
#endif

}  // namespace platform
