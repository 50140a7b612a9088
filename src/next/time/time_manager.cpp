#include "next/time/time_manager.h"

#include <algorithm>

#include "next/time/time_params.h"

namespace next {

void TimeManager::start(const ClockLimits& limits, int side, int64_t moveOverhead, int32_t gamePly) {
    restart(limits.start);
    isTimed = false;
    fixedTime = false;
    stability = 0;
    previousScore = 0;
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
    // Part of the clock is never planned with: a machine under load can stall the engine or
    // the interface for a moment, and with a small increment the clock would otherwise settle
    // at a few increments.
    const int64_t reserve = std::min<int64_t>(
        left / 2, std::max<int64_t>(param::TimeReserveMin, param::TimeReserveOverheads * moveOverhead));
    const int64_t effective = std::max<int64_t>(1, left - reserve - moveOverhead);
    const int32_t movesToGo = limits.movesToGo > 0 ? std::min(limits.movesToGo, param::TimeMovesToGoMax) : 0;
    int64_t share;
    if (movesToGo > 0) {
        share = effective / movesToGo + inc;
    } else {
        // Early in the game a little more of the clock goes into each move.
        share = effective / (gamePly < param::TimeOpeningPly ? param::TimeOpeningMoves : param::TimeMovesLeft) + inc;
    }
    soft = share;
    hard = movesToGo == 1 ? effective * param::TimeLastMovePercent / 100
                          : std::min<int64_t>(share * param::TimeHardShares, effective / param::TimeHardClockDivisor);
    hard = std::max(hard, soft);
    hard = std::min<int64_t>(hard, (left - moveOverhead) * param::TimeHardCapPercent / 100);
    hard = std::max<int64_t>(hard, 1);
    soft = std::clamp<int64_t>(soft, 1, hard);
}

int64_t TimeManager::elapsed() const {
    const Clock::time_point startTime{Clock::duration(startTicks.load(std::memory_order_relaxed))};
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count();
}

bool TimeManager::stopAfterIteration(int32_t depth, bool bestMoveChanged, int32_t score, int64_t iterationMs) {
    stability = bestMoveChanged ? 0 : stability + 1;
    int64_t scale = 100;
    if (stability >= param::TimeStableIterations) {
        scale = param::TimeStablePercent;
    } else if (stability == 0 && depth > param::TimeUnstableMinDepth) {
        scale = param::TimeUnstablePercent;
    }
    if (depth > param::TimeUnstableMinDepth && score < previousScore - param::TimeScoreDropMargin) {
        scale = scale * param::TimeScoreDropPercent / 100;
    }
    previousScore = score;
    return stopBeforeIteration(iterationMs, scale);
}

bool TimeManager::stopBeforeIteration(int64_t lastIterationMs, int64_t scalePercent) const {
    if (!isTimed || fixedTime) return false;
    const int64_t now = elapsed();
    const int64_t limit = soft * scalePercent / 100;
    if (now >= limit) return true;
    // The next iteration usually takes about twice as long as the last one.
    return now + lastIterationMs * param::TimeIterationGrowthPercent / 100 > limit * param::TimeOvershootPercent / 100 ||
           now > limit * param::TimeIterationStartPercent / 100;
}

}  // namespace next
