// The legal moves of a position as one list: the root moves of a search, the moves a self-play
// game picks from and the moves a perft walks all come from here.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move_list.h"

class LegalMoves {
public:
    // The legal moves of the side to move, in generation order (captures, then the rest). The
    // list has a fixed capacity, so a caller may build one for every search without allocating;
    // a board with no side to move has none.
    explicit LegalMoves(const Board& board);

    const Move* begin() const { return list.moves; }
    const Move* end() const { return list.moves + list.size; }
    uint64_t size() const { return list.size; }
    bool empty() const { return list.size == 0; }
    const Move& operator[](uint64_t index) const { return list.moves[index]; }

private:
    MoveList list;
};
