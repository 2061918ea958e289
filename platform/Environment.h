// Environment variables, read as UTF-8 on every platform.
#pragma once

#include <optional>
#include <string>

#if defined(_WIN32) && defined(GetEnvironmentVariable)
// windows.h, when included first, maps the name to its A/W variant and would rename ours.
#undef GetEnvironmentVariable
#endif

namespace platform {

std::optional<std::string> GetEnvironmentVariable(const char* name);

#if defined(_WIN32)
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
#endif

}  // namespace platform
