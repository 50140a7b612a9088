// What a search tells whoever watches it, as plain records: the search writes no text. The
// UCI engine installs a listener that turns them into protocol lines; the benchmark and the
// data generator install none and the search then reports nothing.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace next {

enum class ScoreBound { EXACT, LOWER, UPPER };

// One line of the search: an iteration's result for one of the MultiPV lines, or a failed
// aspiration window (bound LOWER or UPPER).
struct LineReport {
    int32_t depth;
    int32_t selDepth;
    int32_t multiPV;  // from 1
    int32_t score;    // the search's score: centipawns, or a mate score beyond MATE_BOUND
    ScoreBound bound;
    uint64_t nodes;
    int64_t timeMs;
    uint64_t nps;
    int32_t hashfull;  // per mille
    const Move* pv;
    int32_t pvLength;
};

// The root move now being searched, once a search has run long enough to show it.
struct CurrentMoveReport {
    int32_t depth;
    Move move;
    int32_t number;  // from 1
};

class SearchListener {
public:
    virtual ~SearchListener() = default;
    virtual void line(const LineReport& report) = 0;
    virtual void currentMove(const CurrentMoveReport& report) = 0;
    // The move played and the reply expected (EMPTY_MOVE for none; a null best move: no legal
    // move at all).
    virtual void bestMove(const Move& best, const Move& ponder) = 0;
    // A strength-limited search played the line ranked `rank` (from 1) instead of the best.
    virtual void weakerMove(const Move& played, int32_t rank, int32_t playedScore, int32_t bestScore) = 0;
    // Only `started` of the `asked` search threads could be started.
    virtual void threadsShort(int32_t started, int32_t asked) = 0;
    // No search thread could be started: the search runs on the caller's thread, shortened.
    virtual void noSearchThread() = 0;
};

}  // namespace next
