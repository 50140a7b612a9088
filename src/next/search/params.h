// Every number the search and the time use decides with, in two tables (the time manager's in
// time/time_params.h): name, value, and the range a tuner may move it in. A normal build makes
// them compile-time constants; a build configured with TARNWICK_NEXT_TUNE makes them variables
// and announces each as a UCI spin option of the same name, so that a tuner can set them per
// game.
//
// Fractions are in hundredths (a factor 0.7 is 70), so that every entry is an integer.
#pragma once

#include <cstdint>
#include <string>

#include "next/time/time_params.h"

// X(name, value, min, max)
#define NEXT_SEARCH_PARAMS(X)                                                                            \
    /* late-move reductions: LmrBase/100 + ln(depth) * ln(move number) / (LmrDivisor/100) */            \
    X(LmrBase, 75, 0, 200)                                                                             \
    X(LmrDivisor, 225, 100, 400)                                                                       \
    X(LmrMinDepth, 3, 2, 6)                                                                            \
    X(RootLmrMinMove, 3, 1, 8)                                                                         \
    /* a quiet move's reduction shrinks by one per this much history */                                \
    X(LmrHistoryDivisor, 10000, 2000, 30000)                                                           \
    /* reverse futility: eval - margin * depth above beta */                                           \
    X(RfpDepth, 7, 3, 12)                                                                              \
    X(RfpMargin, 75, 30, 150)                                                                          \
    /* null move: reduction base + depth / divisor + min((eval - beta) / evalDivisor, evalMax) */      \
    X(NmpMinDepth, 3, 2, 6)                                                                            \
    X(NmpBase, 3, 1, 6)                                                                                \
    X(NmpDepthDivisor, 3, 2, 8)                                                                        \
    X(NmpEvalDivisor, 200, 80, 400)                                                                    \
    X(NmpEvalMax, 3, 0, 6)                                                                             \
    /* a node without a table move is searched one ply shallower from this depth */                   \
    X(IirMinDepth, 4, 2, 10)                                                                           \
    /* late-move pruning: (base + depth^2) quiet moves, halved when not improving */                   \
    X(LmpDepth, 8, 3, 12)                                                                              \
    X(LmpBase, 3, 0, 10)                                                                               \
    /* futility: static eval + base + perDepth * reduced depth below alpha */                          \
    X(FutilityDepth, 8, 3, 12)                                                                         \
    X(FutilityBase, 100, 20, 250)                                                                      \
    X(FutilityPerDepth, 100, 30, 200)                                                                  \
    /* history pruning: a late quiet move with history below -margin * depth at a shallow node */  \
    X(HistoryPruneDepth, 4, 1, 8)                                                                      \
    X(HistoryPruneMargin, 2000, 500, 8000)                                                             \
    /* exchange pruning: quiet moves losing more than margin * depth^2, others margin * depth */       \
    X(SeeQuietDepth, 7, 3, 12)                                                                         \
    X(SeeQuietMargin, 25, 5, 80)                                                                       \
    X(SeeNoisyDepth, 6, 3, 12)                                                                         \
    X(SeeNoisyMargin, 90, 30, 200)                                                                     \
    /* captures in the quiescence search that cannot lift the score to alpha with this margin */      \
    X(QsFutilityMargin, 200, 50, 400)                                                                  \
    /* checks are extended up to this many times the root depth in plies */                            \
    X(CheckExtensionPlies, 2, 1, 4)                                                                    \
    /* singular extensions: from minDepth, with a table entry at least depth - ttDepthMargin deep, */ \
    /* the table move is extended when the others fail below its score - marginPerDepth * depth; */   \
    /* twice (at most doubleMax times in a line) when they fail doubleMargin further below       */   \
    X(SeMinDepth, 8, 5, 12)                                                                            \
    X(SeTtDepthMargin, 3, 1, 6)                                                                        \
    X(SeMarginPerDepth, 2, 1, 6)                                                                       \
    X(SeDoubleMargin, 20, 0, 60)                                                                       \
    X(SeDoubleMax, 6, 0, 12)                                                                           \
    /* history: bonus scale * depth^2, at most bonusMax; entries stay within historyMax */             \
    X(HistoryBonusScale, 32, 8, 96)                                                                    \
    X(HistoryBonusMax, 2400, 600, 6000)                                                                \
    X(HistoryMax, 16384, 8192, 30000)                                                                  \
    /* aspiration windows: from minDepth, +-delta, grown by delta/2 + growth, full past widen */      \
    X(AspirationMinDepth, 4, 2, 8)                                                                     \
    X(AspirationDelta, 18, 5, 60)                                                                      \
    X(AspirationGrowth, 5, 0, 30)                                                                      \
    X(AspirationWiden, 1500, 300, 4000)

namespace next::param {

NEXT_SEARCH_PARAMS(NEXT_PARAM_DECLARE)  // declared as time_params.h declares its own

struct Info {
    const char* name;
    int32_t value;  // the default
    int32_t min;
    int32_t max;
};

#define NEXT_PARAM_INFO(name, value, min, max) Info{#name, value, min, max},
inline constexpr Info TABLE[] = {NEXT_SEARCH_PARAMS(NEXT_PARAM_INFO) NEXT_TIME_PARAMS(NEXT_PARAM_INFO)};
#undef NEXT_PARAM_INFO

// Sets the parameter of that name (exact case) in a tuning build; false when there is none or
// the build is not one. The value must already lie within the range.
bool set(const std::string& name, int32_t value);

}  // namespace next::param
