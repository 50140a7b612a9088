#include "ordering/move_list.h"

#include <utility>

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
    if (l.size == 0) return;
    const uint64_t n = l.size;
    // Stable: equal scores never swap, so ties keep generation order.
    for (uint64_t pass = 0; pass < n; ++pass) {
        bool swapped = false;
        for (uint64_t j = 0; j + 1 < n; ++j) {
            if (l.moves[j + 1].score > l.moves[j].score) {
                std::swap(l.moves[j], l.moves[j + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}
