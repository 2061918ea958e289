// Environment variables, read as UTF-8 on every platform.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> GetEnvironmentVariable(const char* name);

#if defined(_WIN32)
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
#endif

}  // namespace platform
