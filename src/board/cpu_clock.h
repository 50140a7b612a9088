// Processor time of the whole process, in microseconds (the unit of the standard clock
// function). Read through clock_gettime so that a 32-bit build, whose clock_t wraps after about
// 36 minutes of processor time, counts exactly like the 64-bit one.
#pragma once

#include <cstdint>
#include <ctime>

inline int64_t processClock() {
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Monotonic wall time in microseconds.
inline int64_t wallClock() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
