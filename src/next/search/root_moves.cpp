#include "next/search/root_moves.h"

#include <algorithm>
#include <memory>

#include "board/move_list.h"

namespace next {

namespace {

std::vector<Move> legalMoves(const Board& position) {
    Board board = position;
    std::vector<Move> moves;
    if (board.sideToMove != WHITE && board.sideToMove != BLACK) return moves;
    std::unique_ptr<MoveList> list(new MoveList());
    list->size = 0;
    board.generateCaptures(*list, board.sideToMove);
    board.generateNonCaptures(*list, board.sideToMove);
    const PieceColor side = board.sideToMove;
    for (uint64_t i = 0; i < list->size; ++i) {
        const Move& m = list->moves[i];
        MoveBackup backup;
        board.doMove(m, backup);
        const bool legal = !board.isAttacked(side, KING);
        board.undoMove(backup);
        if (legal) moves.push_back(m);
    }
    return moves;
}

}  // namespace

std::vector<Move> rootMoveList(const Board& position, const std::vector<std::string>& searchMoves) {
    std::vector<Move> moves = legalMoves(position);
    if (searchMoves.empty()) return moves;
    std::vector<Move> chosen;
    for (const Move& m : moves) {
        if (std::find(searchMoves.begin(), searchMoves.end(), moveToString(m)) != searchMoves.end()) chosen.push_back(m);
    }
    // Names of no legal move leave the whole list: a search always has a move to play.
    return chosen.empty() ? moves : chosen;
}

}  // namespace next
