// Clocks: the precise wall clock for the effect clock, and a monotonic clock for timing.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Nanoseconds since the Unix epoch from the most precise wall clock the system offers.
int64_t WallClockNanoseconds();

// Seconds from a monotonic high-resolution counter; only differences are meaningful.
double MonotonicSeconds();

// The local date and time to the second, "YYYY-MM-DD hh:mm:ss".
std::string LocalTimeText();

}  // namespace platform
