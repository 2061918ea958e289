#include "platform/Clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

namespace platform {

int64_t WallClockNanoseconds() {
#if defined(_WIN32)
    FILETIME fileTime;
    GetSystemTimePreciseAsFileTime(&fileTime);
    ULARGE_INTEGER ticks;
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    // FILETIME counts 100 ns from 1601-01-01.
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    return (static_cast<int64_t>(ticks.QuadPart) - kEpochDifference) * 100;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
#endif
}

double MonotonicSeconds() {
#if defined(_WIN32)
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

}  // namespace platform
