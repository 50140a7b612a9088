/*
 * Collects the captures and then the other moves of the side to move in one fixed list, then sifts
 * out the illegal ones in place.
 */
#include "board/legal_moves.h"

LegalMoves::LegalMoves(const Board& board) {
    list.size = 0;
    list.index = 0;
    const PieceColor side = board.sideToMove;
    if (side != WHITE && side != BLACK) return;
    board.generateCaptures(list, side);
    board.generateNonCaptures(list, side);
    LegalityInfo info;
    board.prepareLegality(info);
    uint64_t kept = 0;
    for (uint64_t i = 0; i < list.size; ++i) {
        // kept never passes i, so a move is overwritten only after it has been tested, and the
        // order survives.
        if (board.isLegal(list.moves[i], info)) list.moves[kept++] = list.moves[i];
    }
    list.size = kept;
}
