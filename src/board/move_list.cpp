#include "board/move_list.h"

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
