// The numbers the time manager decides with, as a table of the same form as the search's
// (search/params.h, which announces both to a tuner under these names): name, value, and the
// range a tuner may move it in; compile-time constants unless the build is configured with
// TARNWICK_NEXT_TUNE (the switch below serves both tables). Fractions are in hundredths.
#pragma once

#include <cstdint>

// X(name, value, min, max)
#define NEXT_TIME_PARAMS(X)                                                                              \
    /* time: part of the clock never planned with, max(reserveMin, reserveOverheads * overhead) */    \
    X(TimeReserveMin, 300, 0, 2000)                                                                    \
    X(TimeReserveOverheads, 10, 0, 40)                                                                 \
    X(TimeMovesToGoMax, 50, 10, 100)                                                                   \
    /* time: a move gets clock / moves (openingMoves before openingPly, movesLeft after) + inc */     \
    X(TimeOpeningPly, 20, 0, 60)                                                                       \
    X(TimeOpeningMoves, 25, 10, 60)                                                                    \
    X(TimeMovesLeft, 20, 10, 60)                                                                       \
    /* time: hard limit min(hardShares * share, clock / hardClockDivisor), at most hardCapPercent */   \
    X(TimeHardShares, 5, 2, 10)                                                                        \
    X(TimeHardClockDivisor, 3, 2, 8)                                                                   \
    X(TimeHardCapPercent, 60, 30, 90)                                                                  \
    X(TimeLastMovePercent, 60, 30, 90)                                                                 \
    /* time: no iteration starts after startPercent of the soft limit, or when the next one,        \
       growthPercent of the last, would end past overshootPercent of it */                           \
    X(TimeIterationStartPercent, 60, 30, 100)                                                          \
    X(TimeIterationGrowthPercent, 200, 100, 400)                                                       \
    X(TimeOvershootPercent, 125, 100, 200)                                                             \
    /* time: soft limit scaled for a settled best move, a changed one, and a falling score */        \
    X(TimeStableIterations, 4, 2, 8)                                                                   \
    X(TimeStablePercent, 70, 40, 100)                                                                  \
    X(TimeUnstablePercent, 130, 100, 200)                                                              \
    X(TimeUnstableMinDepth, 6, 1, 12)                                                                  \
    X(TimeScoreDropMargin, 30, 5, 100)                                                                 \
    X(TimeScoreDropPercent, 120, 100, 200)

namespace next::param {

// The tuning switch of both tables: variables a tuner can set, or constants.
#ifdef TARNWICK_NEXT_TUNE
constexpr bool TUNABLE = true;
#define NEXT_PARAM_DECLARE(name, value, min, max) inline int32_t name = value;
#else
constexpr bool TUNABLE = false;
#define NEXT_PARAM_DECLARE(name, value, min, max) constexpr int32_t name = value;
#endif
NEXT_TIME_PARAMS(NEXT_PARAM_DECLARE)

}  // namespace next::param
