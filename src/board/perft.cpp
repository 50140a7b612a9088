/*
 * Measures the speed of generating, making and undoing moves from one position, and separately
 * counts the leaves of the legal move tree. The timed run makes pseudo-legal moves untested, so
 * its count may exceed the number of legal ones.
 */
#include "board/board.h"
#include "board/cpu_clock.h"
#include "board/move_list.h"
#include "common/output.h"

int64_t Board::getTickCount() {
    return processClock() / 1000;
}

void Board::perft() {
    printBoard("");
    const int64_t t0 = getTickCount();
    const PieceColor side = sideToMove;
    int32_t count = 0;
    // Entries beyond the size are never read, so one list prepared up front serves every round
    // without clearing it again.
    MoveList list;
    for (Move& m : list.moves) m = EMPTY_MOVE;
    for (int round = 0; round < 1000000; ++round) {
        // The generators append, so without this reset each round would add to the moves of the
        // last.
        list.size = 0;
        list.index = 0;
        MoveIterator moves(list);
        generateCaptures(moves, side);
        generateNonCaptures(moves, side);
        MoveBackup backup;
        for (uint64_t i = 0; i < list.size; ++i) {
            doMove(list.moves[i], backup);
            undoMove(backup);
            // Cannot overflow: a million rounds of at most 1024 moves stay below 2147483647.
            ++count;
        }
    }
    const int64_t t1 = getTickCount();
    Output::line("sideToMove:  " + std::to_string(side));
    Output::line("Key inc:     " + std::to_string(key));
    // Computed afresh to compare with the incremental key above; a difference means making and
    // undoing moves left it wrong.
    Output::line("Key gen:     " + std::to_string(generateKey()));
    Output::line("Time:        " + std::to_string(t1 - t0));
    Output::line("Perft:       " + std::to_string(count));
    Output::line("MoveCounter: " + std::to_string(moveCounter));
    const int64_t t2 = getTickCount();
    const int64_t elapsed = t2 - t0;
    const int64_t nps = elapsed <= 1000 ? count : count / (elapsed / 1000);
    Output::line("NPS:         " + std::to_string(nps));
}

// The last ply is counted without making its moves; above it, moves are made only when legal.
uint64_t legalPerft(Board& board, int depth) {
    if (depth <= 0) return 1;
    if (depth == 1) return board.countLegalMoves();
    const PieceColor side = board.sideToMove;
    MoveIterator moves;
    board.generateCaptures(moves, side);
    board.generateNonCaptures(moves, side);
    LegalityInfo info;
    // Describes the position at this node, so it must precede the first doMove; each undoMove
    // restores that position before the next isLegal.
    board.prepareLegality(info);
    uint64_t leaves = 0;
    MoveBackup backup;
    const MoveList& list = *moves.list;
    for (uint64_t i = 0, n = list.size; i < n; ++i) {
        if (!board.isLegal(list.moves[i], info)) continue;
        board.doMove(list.moves[i], backup);
        leaves += legalPerft(board, depth - 1);
        board.undoMove(backup);
    }
    return leaves;
}
