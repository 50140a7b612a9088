#include "ordering/move_list.h"

// Only size and index need setting: entries beyond size are never read, and clearing all of
// them at every node would cost more than the rest of the node's bookkeeping.
MoveIterator::MoveIterator() : list(&ownList) {
    ownList.size = 0;
    ownList.index = 0;
}

MoveIterator::MoveIterator(MoveList& given) : list(&given) {
    ownList.size = 0;
    ownList.index = 0;
}

MoveIterator::~MoveIterator() = default;

void MoveIterator::sortMoves() {
    MoveList& l = *list;
    // Descending and stable: a move only passes those with a strictly lower score, so equal
    // scores keep their generation order. This is the order a bubble sort that swaps only on
    // a strictly greater score ends in, reached with far fewer moves of the records.
    for (uint64_t i = 1; i < l.size; ++i) {
        const Move m = l.moves[i];
        uint64_t j = i;
        while (j > 0 && l.moves[j - 1].score < m.score) {
            l.moves[j] = l.moves[j - 1];
            --j;
        }
        l.moves[j] = m;
    }
}
