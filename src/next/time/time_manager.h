// How long one move may think: a soft limit (no new iteration is started after it is likely
// to be passed) and a hard limit (the search stops at once), both on the wall clock. The soft
// limit stretches while the best move keeps changing or its score falls, and shrinks once the
// best move has settled.
#pragma once

#include <atomic>
#include <cstdint>

#include "next/time/limits.h"

namespace next {

class TimeManager {
public:
    // Sets the limits for the side to move; without a clock or move time there is none.
    void start(const ClockLimits& limits, int side, int64_t moveOverhead, int32_t gamePly);
    // Counts from now again (after "ponderhit", the clock runs from there).
    void restart(Clock::time_point now) { startTicks.store(now.time_since_epoch().count(), std::memory_order_relaxed); }

    bool timed() const { return isTimed; }
    int64_t elapsed() const;
    int64_t softLimit() const { return soft; }
    int64_t hardLimit() const { return hard; }
    // Called by the main thread after each completed iteration, with whether its best move
    // differs from the previous iteration's, its score and how long it took. True when the
    // next iteration should not be started: at the observed growth of the search it would not
    // end before the (scaled) soft limit.
    bool stopAfterIteration(int32_t depth, bool bestMoveChanged, int32_t score, int64_t iterationMs);
    bool hardLimitReached() const { return isTimed && elapsed() >= hard; }

private:
    bool stopBeforeIteration(int64_t lastIterationMs, int64_t scalePercent) const;

    bool isTimed = false;
    bool fixedTime = false;  // "movetime": the whole budget is used
    int64_t soft = 0;
    int64_t hard = 0;
    int32_t stability = 0;      // iterations in a row with the same best move
    int32_t previousScore = 0;  // of the last completed iteration
    // Written by the command thread at "ponderhit" while the search reads it.
    std::atomic<Clock::rep> startTicks{0};
};

}  // namespace next
