/*
 * Counts leaves by playing and undoing legal moves on one board; perftReport splits the total by
 * root move and looks at the stop flag after each of them.
 */
#include "next/uci/perft.h"

#include <string>

#include "board/legal_moves.h"
#include "common/output.h"

namespace next {

uint64_t perftCount(Board& board, int32_t depth, const std::atomic<bool>& stop) {
    if (depth <= 0) return 1;
    // The last ply is counted without being played: from the start position, depth 2 plays 20
    // moves and adds 20 replies for each, giving 400.
    if (depth == 1) return board.countLegalMoves();
    // Checked where a subtree is big enough for the load not to show.
    if (depth >= 3 && stop.load(std::memory_order_relaxed)) return 0;
    uint64_t leaves = 0;
    for (const Move& m : LegalMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        leaves += perftCount(board, depth - 1, stop);
        board.undoMove(backup);
    }
    return leaves;
}

void perftReport(Board board, int32_t depth, const std::atomic<bool>& stop) {
    uint64_t total = 0;
    for (const Move& m : LegalMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        const uint64_t leaves = perftCount(board, depth - 1, stop);
        board.undoMove(backup);
        // Tested before printing, since a count that was cut short may be too low.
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
