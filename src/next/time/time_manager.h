// How long one move may think: a soft limit (no new iteration is started after it is likely
// to be passed) and a hard limit (the search stops at once), both on the wall clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "next/search/limits.h"

namespace next {

class TimeManager {
public:
    // Sets the limits for the side to move; without a clock or move time there is none.
    void start(const SearchLimits& limits, int side, int64_t moveOverhead, int32_t gamePly);
    // Counts from now again (after "ponderhit", the clock runs from there).
    void restart(Clock::time_point now) { startTicks.store(now.time_since_epoch().count(), std::memory_order_relaxed); }

    bool timed() const { return isTimed; }
    int64_t elapsed() const;
    int64_t softLimit() const { return soft; }
    int64_t hardLimit() const { return hard; }
    // True when the next iteration should not be started: at the observed growth of the
    // search it would not end before the soft limit. The factor scales the soft limit for an
    // unstable or a settled best move.
    bool stopBeforeIteration(int64_t lastIterationMs, double factor) const;
    bool hardLimitReached() const { return isTimed && elapsed() >= hard; }

private:
    bool isTimed = false;
    bool fixedTime = false;  // "movetime": the whole budget is used
    int64_t soft = 0;
    int64_t hard = 0;
    // Written by the command thread at "ponderhit" while the search reads it.
    std::atomic<Clock::rep> startTicks{0};
};

}  // namespace next
