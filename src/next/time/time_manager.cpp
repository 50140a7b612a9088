#include "next/time/time_manager.h"

#include <algorithm>

namespace next {

void TimeManager::start(const SearchLimits& limits, int side, int64_t moveOverhead, int32_t gamePly) {
    restart(limits.start);
    isTimed = false;
    fixedTime = false;
    if (limits.moveTime >= 0) {
        isTimed = true;
        fixedTime = true;
        const int64_t budget = std::max<int64_t>(1, limits.moveTime - moveOverhead);
        soft = hard = budget;
        return;
    }
    if (limits.time[side] < 0) return;
    isTimed = true;
    const int64_t left = std::max<int64_t>(0, limits.time[side]);
    const int64_t inc = std::max<int64_t>(0, limits.increment[side]);
    // What may be spent at all keeps the overhead back for every move still to come before
    // the next time control (or a few moves when there is none).
    int32_t movesToGo = limits.movesToGo > 0 ? std::min(limits.movesToGo, 50) : 0;
    const int64_t horizon = movesToGo > 0 ? movesToGo : 40;
    int64_t usable = left + inc * (horizon - 1) - moveOverhead * std::min<int64_t>(horizon, 10);
    usable = std::max<int64_t>(usable, 1);
    int64_t share;
    if (movesToGo > 0) {
        share = usable / movesToGo;
    } else {
        // Early in the game a little more of the clock goes into each move.
        const int64_t divisor = gamePly < 20 ? 30 : 25;
        share = usable / divisor;
    }
    soft = share;
    hard = movesToGo == 1 ? usable * 3 / 4 : std::min<int64_t>(share * 5, usable / 4);
    hard = std::max<int64_t>(hard, soft);
    // Never plan past what is on the clock, keeping the overhead back.
    const int64_t ceiling = std::max<int64_t>(1, left - moveOverhead);
    hard = std::min(hard, ceiling * 4 / 5);
    soft = std::min(soft, hard);
    soft = std::max<int64_t>(soft, 1);
    hard = std::max<int64_t>(hard, 1);
}

int64_t TimeManager::elapsed() const {
    const Clock::time_point startTime{Clock::duration(startTicks.load(std::memory_order_relaxed))};
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count();
}

bool TimeManager::stopBeforeIteration(int64_t lastIterationMs, double factor) const {
    if (!isTimed || fixedTime) return false;
    const int64_t now = elapsed();
    const int64_t limit = static_cast<int64_t>(static_cast<double>(soft) * factor);
    if (now >= limit) return true;
    // The next iteration usually takes about twice as long as the last one.
    return now + lastIterationMs * 2 > limit + limit / 4 || now > limit * 3 / 5;
}

}  // namespace next
