// One search of the agent's position: iterative deepening over a fail-hard principal-variation
// search with a capture-only quiescence search.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "tarnwick/eval/evaluator.h"
#include "board/move_list.h"

#include "tarnwick/agent/search_agent.h"

// The score as the progress lines write it: "cp <n>", or "mate <n>" beyond 19700.
std::string searchScoreText(int32_t score);

constexpr int32_t MAX_PV = 80;

// Capture plies the quiescence search may go below the horizon.
constexpr int32_t QUIESCENCE_PLIES = 30;
// Set-up positions crowded with pieces of one kind (more than any game reaches in practice:
// more than four queens, or more than six rooks, bishops or knights) turn the capture search
// into an explosion: a depth-2 search of nine queens a side did not end in minutes. There the
// capture search is held to a few plies.
constexpr int32_t CROWDED_QUEENS = 4;
constexpr int32_t CROWDED_MINORS_OR_ROOKS = 6;
constexpr int32_t CROWDED_QUIESCENCE_PLIES = 4;

// The capture plies for a search of this root position.
int32_t quiescencePliesFor(const Board& root);

// Static scores stay below the mate range. A set-up position can hold material worth more
// than the root window (a missing king, dozens of queens); unbounded, every root move would
// then fail high and the search would end without a move.
constexpr int32_t MAX_STATIC_SCORE = 19000;

inline int32_t boundedStaticScore(int32_t value) {
    if (value > MAX_STATIC_SCORE) return MAX_STATIC_SCORE;
    if (value < -MAX_STATIC_SCORE) return -MAX_STATIC_SCORE;
    return value;
}

// The absence of a move as this search's line buffers and hash stores write it: promotion
// field 0 rather than EMPTY. That 0 is also WHITE_PAWN, so never ask it whether it promotes;
// only its from square says that it is no move.
constexpr Move NULL_LINE_MOVE = {NO_SQUARE, NO_SQUARE, 0, NO_SCORE, 0};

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

    // This line becomes the move followed by the child's line.
    void take(const Move& move, const PvLine& child) {
        moves[0] = move;
        int32_t n = child.count;
        if (n > MAX_PV - 1) n = MAX_PV - 1;
        if (n < 0) n = 0;
        for (int32_t i = 0; i < n; ++i) moves[i + 1] = child.moves[i];
        count = n + 1;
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

    // The flag and the untimed case are answered inline: the search asks at every node.
    bool shouldStop(bool searching) {
        if (!searching) return true;
        if (untimed) return false;
        return timedStop();
    }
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
    int32_t quiescencePlies = QUIESCENCE_PLIES;
    // Wall-clock twin of deadline: a timed search also stops when the interface's clock, not
    // only the processor clock, says the budget is spent (a loaded machine gives the process
    // less processor time than wall time).
    int64_t wallDeadline;
    MoveIterator rootMoves;
    Move killerMoves[MAX_PV][2];
    int32_t historyTable[13][64];

private:
    static constexpr uint32_t CLOCK_POLL_INTERVAL = 64;
    uint32_t clockPolls = 0;
    bool timeUp = false;

    bool timedStop();
    bool searching() { return agent->searchInProgress.load(std::memory_order_relaxed); }
    void updateKillersAndHistory(const Board& position, const Move& move, int32_t depth, int32_t ply);
    bool isDrawBelowRoot(const Board& position, int32_t ply) const;
    void writeProgress(const Board& position, int32_t depth, const PvLine& line, int32_t totalTime,
                       int32_t shownScore);
};
