/*
 * Counts legal move trees by making each legal move, recursing and taking it back on the same
 * board. The report does the first level itself, to print a count per root move, and leaves the
 * deeper levels to the recursive count. Both generate pseudo-legal moves and filter them by
 * legality before making them.
 */
#include "next/uci/perft.h"

#include <string>

#include "board/move_list.h"
#include "common/output.h"

namespace next {

namespace {

// Every pseudo-legal move of the side to move, with what the legality test needs for them.
void generateAll(const Board& board, MoveList& moves, LegalityInfo& info) {
    moves.size = 0;
    moves.index = 0;
    board.generateCaptures(moves, board.sideToMove);
    board.generateNonCaptures(moves, board.sideToMove);
    board.prepareLegality(info);
}

}  // namespace

uint64_t perftCount(Board& board, int32_t depth, const std::atomic<bool>& stop) {
    if (depth <= 0) return 1;
    // The last level is counted without making its moves, which saves a make and undo per leaf.
    if (depth == 1) return board.countLegalMoves();
    // Checked where a subtree is big enough for the load not to show.
    if (depth >= 3 && stop.load(std::memory_order_relaxed)) return 0;
    MoveList moves;
    LegalityInfo info;
    generateAll(board, moves, info);
    uint64_t leaves = 0;
    for (uint64_t i = 0; i < moves.size; ++i) {
        if (!board.isLegal(moves.moves[i], info)) continue;
        MoveBackup backup;
        board.doMove(moves.moves[i], backup);
        leaves += perftCount(board, depth - 1, stop);
        // Runs even when the recursion was stopped, so the board always comes back unchanged.
        board.undoMove(backup);
    }
    return leaves;
}

void perftReport(Board board, int32_t depth, const std::atomic<bool>& stop) {
    MoveList moves;
    LegalityInfo info;
    generateAll(board, moves, info);
    uint64_t total = 0;
    for (uint64_t i = 0; i < moves.size; ++i) {
        const Move& m = moves.moves[i];
        if (!board.isLegal(m, info)) continue;
        MoveBackup backup;
        board.doMove(m, backup);
        // At depth 1 this is one leaf per move. From the starting position, depth 2 gives 20 lines
        // of 20 and a total of 400.
        const uint64_t leaves = perftCount(board, depth - 1, stop);
        board.undoMove(backup);
        // Tested before printing, because a count just cut short would look like a real one.
        if (stop.load(std::memory_order_relaxed)) {
            Output::line("info string perft stopped");
            return;
        }
        Output::line(moveToString(m) + ": " + std::to_string(leaves));
        total += leaves;
    }
    Output::line("");
    Output::line("Nodes searched: " + std::to_string(total));
}

}  // namespace next
