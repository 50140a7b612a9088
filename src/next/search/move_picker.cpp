#include "next/search/move_picker.h"

#include "next/board/attacks.h"

namespace next {

namespace {

inline int32_t captureOrder(const Board& board, const Move& m) {
    const Piece victim = board.squares[m.to];
    const int32_t victimValue = victim == EMPTY ? PIECE_VALUE[PAWN] : PIECE_VALUE[pieceType[victim]];
    const int32_t promo = m.promotionPiece != EMPTY ? PIECE_VALUE[pieceType[m.promotionPiece]] : 0;
    return (victimValue + promo) * 8 - pieceType[board.squares[m.from]];
}

}  // namespace

MovePicker::MovePicker(const Board& board, MoveList& moves, uint16_t ttMove, const Move& killer1,
                       const Move& killer2, const Move& counter, const HistoryTables& history,
                       const ContinuationTable* followUp1, const ContinuationTable* followUp2)
    : list(moves) {
    const PieceColor side = board.sideToMove;
    for (uint64_t i = 0; i < list.size; ++i) {
        Move& m = list.moves[i];
        if (ttMove != 0 && packMove(m) == ttMove) {
            m.score = TT_SCORE;
        } else if (isCapture(board, m) || (isPromotion(m) && pieceType[m.promotionPiece] == QUEEN)) {
            const int32_t order = captureOrder(board, m);
            if (isPromotion(m) && pieceType[m.promotionPiece] != QUEEN) {
                m.score = BAD_CAPTURE_SCORE - 100000 + order;
            } else {
                m.score = (seeAtLeast(board, m, 0) ? GOOD_CAPTURE_SCORE : BAD_CAPTURE_SCORE) + order;
            }
        } else if (isPromotion(m)) {
            m.score = BAD_CAPTURE_SCORE - 200000;  // quiet under-promotions: almost never right
        } else if (m.sameMove(killer1)) {
            m.score = KILLER1_SCORE;
        } else if (m.sameMove(killer2)) {
            m.score = KILLER2_SCORE;
        } else if (m.sameMove(counter)) {
            m.score = COUNTER_SCORE;
        } else {
            const Piece piece = board.squares[m.from];
            m.score = history.quiet[side][m.from][m.to];
            if (followUp1 != nullptr) m.score += (*followUp1)[piece][m.to];
            if (followUp2 != nullptr) m.score += (*followUp2)[piece][m.to];
        }
    }
}

MovePicker::MovePicker(const Board& board, MoveList& moves, uint16_t ttMove) : list(moves) {
    for (uint64_t i = 0; i < list.size; ++i) {
        Move& m = list.moves[i];
        m.score = captureOrder(board, m);
        if (ttMove != 0 && packMove(m) == ttMove) m.score = TT_SCORE;
    }
}

Move* MovePicker::next(bool skipQuiets) {
    while (index < list.size) {
        uint64_t best = index;
        for (uint64_t i = index + 1; i < list.size; ++i) {
            if (list.moves[i].score > list.moves[best].score) best = i;
        }
        if (best != index) {
            const Move t = list.moves[index];
            list.moves[index] = list.moves[best];
            list.moves[best] = t;
        }
        Move* m = &list.moves[index++];
        // Quiet moves score within the history range; everything else lies far outside it.
        if (skipQuiets && m->score < COUNTER_SCORE && m->score > BAD_CAPTURE_SCORE + (1 << 20)) continue;
        return m;
    }
    return nullptr;
}

}  // namespace next
