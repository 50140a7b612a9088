// Fixed-capacity move list and the iterator that fills, orders and walks it.
#pragma once

#include <cstdint>

#include "board/types.h"

class Board;
class Evaluator;

// Positions reached in play stay far below this; set-up positions with more pseudo-legal moves
// lose the excess (see MoveList::add).
constexpr int MOVE_LIST_CAPACITY = 256;

struct MoveList {
    Move moves[MOVE_LIST_CAPACITY];
    uint64_t size;
    uint64_t index;

    // Appends unless the list is full: a set-up position can have more pseudo-legal moves
    // than the list holds, and those beyond the capacity are dropped rather than written
    // past the end.
    void add(int32_t from, int32_t to, int32_t promotionPiece, int32_t type) {
        if (size < MOVE_LIST_CAPACITY) {
            moves[size] = Move{from, to, promotionPiece, NO_SCORE, type};
            ++size;
        }
    }
};

class MoveIterator {
public:
    MoveIterator();
    explicit MoveIterator(MoveList& given);
    MoveIterator(const MoveIterator&) = delete;
    MoveIterator& operator=(const MoveIterator&) = delete;
    virtual ~MoveIterator();

    // The next move of the list in use, or nullptr once the list is walked.
    Move* next() {
        if (list->index < list->size) return &list->moves[list->index++];
        return nullptr;
    }

    // Stable descending bubble sort by score.
    void sortMoves();

    // Interior-node ordering: capture values, special moves (IID, hash, killers), type bonuses
    // and history; then sorts and rewinds.
    void scoreMoves(const Board& board, const Evaluator& evaluator, int32_t ply, const Move& iidMove,
                    const Move& hashMove, const Move& killer1, const Move& killer2,
                    const int32_t (&historyTable)[13][64]);

    // Quiescence ordering: capture values and capture type bonuses only; then sorts and rewinds.
    void scoreMoves(const Board& board, const Evaluator& evaluator);

    MoveList* list;
    MoveList ownList;
};
