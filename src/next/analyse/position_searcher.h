// The one place where the annotation calls the search: "search this position, reached by this
// game line, under these limits; give the best move, its score, its line and the depth".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"

namespace next {
class ThreadPool;
}

namespace next::analyse {

struct PositionLimits {
    uint64_t nodes = 0;     // 0: none
    int32_t depth = 0;      // 0: none
    int64_t moveTime = 0;   // milliseconds; 0: none
    int32_t threads = 1;    // search threads for the position
    uint64_t hashMb = 16;
};

struct PositionVerdict {
    Move best = EMPTY_MOVE;
    int32_t score = 0;  // centipawns from the side to move's view, or a mate score
    int32_t mateMoves = 0;  // moves to mate, + when the side to move mates, - when it is mated; 0: none
    int32_t depth = 0;
    uint64_t nodes = 0;
    std::vector<Move> line;  // the best move and the line after it
};

class PositionSearcher {
public:
    explicit PositionSearcher(const PositionLimits& limits);
    ~PositionSearcher();
    PositionSearcher(const PositionSearcher&) = delete;
    PositionSearcher& operator=(const PositionSearcher&) = delete;

    // Forgets what earlier searches learnt, so that a game's analysis depends on that game
    // alone.
    void newGame();
    // The game keys run from the oldest position a repetition may reach to the position's own.
    PositionVerdict search(const Board& board, const std::vector<uint64_t>& gameKeys);
    // The score of a side that is mated now, in the search's units.
    static int32_t matedScore();

private:
    PositionLimits limits;
    std::unique_ptr<ThreadPool> pool;
};

}  // namespace next::analyse
