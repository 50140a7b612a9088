// Fixed-capacity move list and the iterator that the generator fills and the search walks.
// The board only appends and reads; how an engine orders the moves is its own code.
#pragma once

#include <cstdint>

#include "board/types.h"

// More than any position can have. A target square is reached by at most eight pieces along the
// eight lines through it and eight knights, so n pieces of the mover leave at most 16 * (64 - n)
// moves, and at most 27 * n (a queen's most); both meet below 650. Promotions add at most 72
// and castling 2. Positions of play stay far below 128, but a set-up position with hundreds of
// moves must not lose its only legal one.
constexpr int MOVE_LIST_CAPACITY = 1024;

struct MoveList {
    Move moves[MOVE_LIST_CAPACITY];
    uint64_t size;
    uint64_t index;

    // Appends unless the list is full, which no position can make it; the test keeps a
    // wrong count from ever writing past the end.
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

    MoveList* list;
    MoveList ownList;
};
