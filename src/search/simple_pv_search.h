// One search of the agent's position: iterative deepening over a fail-hard principal-variation
// search with a capture-only quiescence search.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/evaluator.h"
#include "ordering/move_list.h"

class SearchAgent;

constexpr int32_t MAX_PV = 80;

// Principal-variation buffer.
struct PvLine {
    int32_t count;
    Move moves[MAX_PV];

    // Only the first slot is ever read beyond count (as the line's move when nothing was
    // copied in), so emptying the rest would be wasted work at every node.
    void empty() {
        count = 0;
        moves[0] = NULL_LINE_MOVE;
    }
};

class SimplePVSearch {
public:
    explicit SimplePVSearch(SearchAgent* searchAgent);
    virtual ~SimplePVSearch();

    // Searches the agent's search board and writes the progress and best-move lines; clears the
    // agent's running flag when done. Returns to the caller, which on the search thread is the
    // thread's entry function.
    virtual void run();
    virtual int32_t getScore() { return score; }

    int32_t iterativeDeepening(Board& position);
    int32_t pvSearch(Board& position, int32_t alpha, int32_t beta, int32_t depth, int32_t ply, PvLine& line,
                     bool allowNull, bool allowIid);
    int32_t quiescence(Board& position, int32_t alpha, int32_t beta, int32_t depthLeft, PvLine& line);

    bool shouldStop(bool searching);
    static int32_t clockMs();

    SearchAgent* agent;
    int32_t maxDepth;
    int32_t score;
    int64_t timeBudget;
    int64_t startTime;
    uint64_t nodes;
    int64_t elapsed;
    bool untimed;
    bool infinite;
    Evaluator evaluator;
    int64_t deadline;
    MoveIterator rootMoves;
    Move killerMoves[MAX_PV][2];
    int32_t historyTable[13][64];

private:
    bool searching();
    void updateKillersAndHistory(const Board& position, const Move& move, int32_t depth, int32_t ply);
    void writeProgress(Board& position, int32_t depth, const PvLine& line, int32_t totalTime);
};
