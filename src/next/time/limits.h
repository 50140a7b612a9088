// The clock part of a "go": what the time manager plans a move's time from.
#pragma once

#include <chrono>
#include <cstdint>

namespace next {

using Clock = std::chrono::steady_clock;

struct ClockLimits {
    int64_t time[2] = {-1, -1};  // remaining clock per colour in ms; -1 when not given
    int64_t increment[2] = {0, 0};
    int32_t movesToGo = 0;
    int64_t moveTime = -1;
    // When the command arrived: the clock runs from there, not from when the search starts.
    Clock::time_point start = Clock::now();

    bool hasClock() const { return time[0] >= 0 || time[1] >= 0; }
};

}  // namespace next
