// Hands out the moves of one node in stages, generating each group only when the search gets
// to it: the table move (checked against the position, before anything is generated), the
// captures and queen promotions that do not lose material (most valuable victim first,
// cheapest attacker first; the exchange is worked out only for the move about to be handed
// out), the killers, the counter move, the quiet moves by history, and last the captures
// that lose material and the under-promotions. Each move comes with its category, which the
// search's reductions and prunings read; nothing is encoded in scores.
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

// The move of this position that the packed table move names, if the side to move has it
// (possibly leaving its king in check, as generated moves may).
bool tableMoveFor(const Board& board, uint16_t packed, Move& move);

enum class MoveCategory : uint8_t {
    TABLE,       // the table move
    GOOD_NOISY,  // a capture or queen promotion that does not lose material
    KILLER,      // a quiet move that refuted a sibling
    COUNTER,     // the quiet move that last refuted the previous move
    QUIET,       // any other quiet move
    BAD_NOISY,   // a capture that loses material, or an under-promotion
};

struct PickedMove {
    Move move;
    MoveCategory category;
    int32_t history;  // the history score of a QUIET move; 0 for the others
};

class MovePicker {
public:
    // All moves of the node, stage by stage. The list is the node's own storage.
    MovePicker(const Board& board, MoveList& list, uint16_t ttMove, const Move& killer1, const Move& killer2,
               const Move& counter, const HistoryTables& history, const ContinuationTable* followUp1,
               const ContinuationTable* followUp2);
    // The capture search outside check: the table move if it is a capture, then the captures
    // (promotions by capture included) by victim and attacker, losing ones last.
    MovePicker(const Board& board, MoveList& list, uint16_t ttMove);

    // The next move, or false at the end.
    bool next(PickedMove& out);

private:
    enum Stage : uint8_t {
        STAGE_TABLE,
        STAGE_GENERATE_NOISY,
        STAGE_GOOD_NOISY,
        STAGE_GENERATE_QUIET,
        STAGE_KILLER1,
        STAGE_KILLER2,
        STAGE_COUNTER,
        STAGE_SCORE_QUIET,
        STAGE_QUIET,
        STAGE_BAD_NOISY,
        STAGE_UNDER_PROMOTIONS,
        STAGE_DONE,
    };

    void generateNoisy();
    void generateQuiet();
    bool takeQuiet(const Move& wanted, PickedMove& out, MoveCategory category);
    bool isTableMove(const Move& m) const { return tableMoveValid && m.sameMove(tableMove); }
    // Sets aside an under-promotion at the far end of the list, where the later stages reach it.
    void setAside(const Move& m) { list.moves[--asideBegin] = m; }

    const Board& board;
    MoveList& list;
    const HistoryTables* history;
    const ContinuationTable* followUp1;
    const ContinuationTable* followUp2;
    Move tableMove;
    Move killers[2];
    Move counter;
    uint16_t ttPacked;
    bool tableMoveValid = false;
    bool quiets;  // quiet moves are handed out too
    Stage stage = STAGE_TABLE;
    uint64_t current = 0;     // next unsorted entry of the stage
    uint64_t noisyEnd = 0;    // the noisy moves are [0, noisyEnd)
    uint64_t quietEnd = 0;    // the quiet moves are [noisyEnd, quietEnd)
    uint64_t asideBegin = MOVE_LIST_CAPACITY;  // under-promotions are [asideBegin, capacity)
    uint64_t badScan = 0;
};

}  // namespace next
