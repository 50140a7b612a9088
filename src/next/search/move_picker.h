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
#include "next/tt/table_move.h"

namespace next {

inline bool isNullMove(const Move& m) {
    return m.from == NO_SQUARE;
}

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
    // The caller will pass over the remaining quiet moves but the checks: they come unsorted.
    void stopOrderingQuiets() { orderQuiets = false; }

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
    // The generators write at most 768 moves and there are at most 72 under-promotions, so
    // the two ends of the 1024 entries never meet.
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
    bool orderQuiets = true;
    Stage stage = STAGE_TABLE;
    uint64_t current = 0;     // next unsorted entry of the stage
    uint64_t noisyEnd = 0;    // the noisy moves are [0, noisyEnd)
    uint64_t quietEnd = 0;    // the quiet moves are [noisyEnd, quietEnd)
    uint64_t asideBegin = MOVE_LIST_CAPACITY;  // under-promotions are [asideBegin, capacity)
    uint64_t badScan = 0;
};

}  // namespace next
