// One search thread of tarnwick-next: iterative deepening with aspiration windows over a
// principal-variation search and a quiescence search, on a board of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "board/move_list.h"
#include "next/eval/evaluate.h"
#include "next/eval/score.h"
#include "next/nnue/accumulator.h"
#include "next/search/conductor.h"
#include "next/search/history.h"
#include "next/search/root_moves.h"
#include "next/search/search_state.h"

namespace next {

static_assert(nnue::AccumulatorStack::SIZE > MAX_PLY + 1, "a net accumulator for every ply the search reaches");

// Rebuilds the tables derived from the search parameters (the tuning build changes them).
void refreshSearchTables();

class Worker {
public:
    // The main thread's worker is handed the conductor of the search; helpers get nullptr.
    Worker(int id, SearchState& state, Conductor* conductor);

    // Copies the position and the keys of the game line before it (oldest first, the
    // position's own key last) and the root moves to search, and takes the net to evaluate
    // with (nullptr: the hand-written evaluation).
    void prepare(const Board& root, const std::vector<uint64_t>& gameKeys, const std::vector<Move>& rootMoveList,
                 const nnue::Network* evalNet);
    void iterativeDeepening();
    void clearHistory();
    // The score of the best root move: of the last iteration, or of the one before when the
    // last was stopped before it scored the move.
    // The score of the best root move, as far as the search got (0 with no root move).
    int32_t bestScore() const;

    int id;
    std::atomic<uint64_t> nodes{0};
    std::vector<RootMove> rootMoves;
    int32_t completedDepth = 0;

private:
    struct Frame {
        int32_t staticEval;
        Move killers[2];
        Move move;        // the move made from this node into the next (null for a null move)
        Piece movedPiece; // its piece, EMPTY for none
        Move excluded;    // the move a singular search at this node leaves out, EMPTY_MOVE for none
        int32_t doubleExtensions;  // double extensions on the line up to and with `move`
    };

    int32_t search(int32_t alpha, int32_t beta, int32_t depth, int32_t ply, bool cutNode);
    int32_t quiescence(int32_t alpha, int32_t beta, int32_t ply);
    // The root: its moves in the order of the last iteration, the first `pvIndex` of them
    // settled by the lines before (MultiPV). It follows the rules of search() below it but for
    // the reduction of late moves (rootReduction in worker.cpp).
    int32_t searchRoot(int32_t alpha, int32_t beta, int32_t depth, size_t pvIndex);
    // A ply more for a move that gives check, while the line is shorter than
    // CheckExtensionPlies times the iteration's depth (so that checks cannot stretch a line
    // without end); at the root this always holds.
    int32_t checkExtension(bool givesCheck, int32_t ply) const;
    bool isRepetition(int32_t ply) const;
    // Draws by rule, the fifty-move limit and the ply limit end a node before anything is
    // searched; the score is then in the argument.
    bool endedByRule(int32_t ply, bool inCheck, int32_t& score);
    void countNode();
    void checkLimits();
    ContinuationTable* followUpTable(int32_t ply, int32_t back);
    void updateQuietStats(int32_t ply, const Move& best, int32_t depth, const Move* tried, int tried_count);
    void pushKey() { keys[keyTop++] = board.key; }
    void popKey() { --keyTop; }
    bool makeMove(const Move& m, MoveBackup& backup, int32_t ply);
    // The static evaluation of the position at this ply: the net's when one is in use.
    int32_t staticEvaluation(int32_t ply) {
        return net != nullptr ? accumulators.evaluate(ply, board) : evaluator.evaluate(board);
    }
    void undo(const MoveBackup& backup);

    SearchState& state;
    Conductor* const conductor;  // the main thread's duties; nullptr for a helper
    Board board;
    Evaluator evaluator;
    const nnue::Network* net = nullptr;  // chosen when a search starts; nullptr: hand-written
    nnue::AccumulatorStack accumulators;
    HistoryTables history;
    std::unique_ptr<MoveList[]> lists;  // one per ply, the worker's own move storage
    // Per-ply arrays run past MAX_PLY: a node at the last ply still clears the killers two
    // plies on, and the game line's keys come before the search's.
    static constexpr int STACK_PLIES = MAX_PLY + 4;
    static constexpr int MOVE_LIST_PLIES = MAX_PLY + 2;
    static constexpr int KEY_PLIES = MAX_PLY + 8;

    Frame stack[STACK_PLIES];
    Move pv[MAX_PLY + 1][MAX_PLY + 1];
    int32_t pvLength[MAX_PLY + 1];
    std::vector<uint64_t> keys;  // game line keys, then one per search ply
    int32_t keyTop = 0;
    int32_t rootKeyTop = 0;
    int32_t nullBarrier[STACK_PLIES];  // oldest key index a repetition may reach from this ply
    int32_t selDepth = 0;
    int32_t rootDepth = 0;
    uint64_t localNodes = 0;
    bool stopped = false;
};

}  // namespace next
