// Orders the moves of one node: the table move, captures that do not lose material (most
// valuable victim first, cheapest attacker first), killers, the counter move, quiet moves by
// history, and last the captures that lose material.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move_list.h"
#include "next/search/history.h"

namespace next {

// Packed form of a move as the table keeps it: from, to and the promoted piece type.
inline uint16_t packMove(const Move& m) {
    if (m.from < 0 || m.from > 63 || m.to < 0 || m.to > 63) return 0;
    const int promo = m.promotionPiece != EMPTY && m.promotionPiece >= 0 && m.promotionPiece < EMPTY
                          ? pieceType[m.promotionPiece]
                          : 0;
    return static_cast<uint16_t>(m.from | (m.to << 6) | (promo << 12));
}

inline bool isNullMove(const Move& m) {
    return m.from == NO_SQUARE;
}

class MovePicker {
public:
    // Scores every move of the list (all of them generated already).
    MovePicker(const Board& board, MoveList& list, uint16_t ttMove, const Move& killer1, const Move& killer2,
               const Move& counter, const HistoryTables& history, const ContinuationTable* followUp1,
               const ContinuationTable* followUp2);
    // Quiescence: captures only, by victim and attacker.
    MovePicker(const Board& board, MoveList& list, uint16_t ttMove);

    // Next move in order, or nullptr at the end.
    Move* next();

    // Score of a move from the picker's classes (exposed for the search's decisions).
    static constexpr int32_t TT_SCORE = 1 << 30;
    static constexpr int32_t GOOD_CAPTURE_SCORE = 1 << 28;
    static constexpr int32_t KILLER1_SCORE = (1 << 27) + 2;
    static constexpr int32_t KILLER2_SCORE = (1 << 27) + 1;
    static constexpr int32_t COUNTER_SCORE = 1 << 27;
    static constexpr int32_t BAD_CAPTURE_SCORE = -(1 << 28);

private:
    MoveList& list;
    uint64_t index = 0;
};

}  // namespace next
