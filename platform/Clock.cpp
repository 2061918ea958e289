/*
 * Reads the system's clocks and local time, through Win32 calls on Windows and the standard or
 * POSIX library elsewhere. The wall clock can jump when the system time is set, so durations
 * should come from MonotonicSeconds.
 */
#include "platform/Clock.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <ctime>
#endif

namespace platform {

int64_t WallClockNanoseconds() {
#if defined(_WIN32)
    FILETIME fileTime;
    GetSystemTimePreciseAsFileTime(&fileTime);
    // FILETIME holds two 32-bit halves; the union joins them into one 64-bit count.
    ULARGE_INTEGER ticks;
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    // FILETIME counts 100 ns from 1601-01-01.
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    // One second after the Unix epoch the count is 116444736010000000; the subtraction leaves
    // 10000000 ticks, and times 100 that is 1000000000 ns.
    return (static_cast<int64_t>(ticks.QuadPart) - kEpochDifference) * 100;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
#endif
}

double MonotonicSeconds() {
#if defined(_WIN32)
    // The counter's frequency does not change while the system runs, so it is queried once, on the
    // first call.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

std::string LocalTimeText() {
    // The text takes 19 characters and a terminator, which leaves room to spare.
    char text[32] = {};
#if defined(_WIN32)
    SYSTEMTIME local;
    GetLocalTime(&local);
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
#else
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r: hosts render instances on several threads, and localtime's buffer is shared.
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "0000-00-00 00:00:00";
#endif
    return text;
}

}  // namespace platform
