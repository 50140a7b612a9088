// The ordering of a node without sorting the whole list up front: the search scores its moves
// and then takes them one at a time in the order the stable sort would give. Most nodes end
// after their first move or two, so sorting the rest is mostly wasted work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/move_list.h"

class Board;
class Evaluator;

// Stable descending sort of the iterator's list by score; the read index is kept.
void sortMoves(MoveIterator& moves);

// Interior-node ordering: capture values, special moves (IID, hash, killers), type bonuses
// and history; then sorts and rewinds.
void scoreMoves(MoveIterator& moves, const Board& board, const Evaluator& evaluator, int32_t ply,
                const Move& iidMove, const Move& hashMove, const Move& killer1, const Move& killer2,
                const int32_t (&historyTable)[13][64]);

// Quiescence ordering: capture values and capture type bonuses only; then sorts and rewinds.
void scoreMoves(MoveIterator& moves, const Board& board, const Evaluator& evaluator);

// The scores of scoreMoves (interior and quiescence forms), without the sort and rewind.
void scoreInteriorMoves(MoveList& list, const Board& board, const Evaluator& evaluator, int32_t ply,
                        const Move& iidMove, const Move& hashMove, const Move& killer1, const Move& killer2,
                        const int32_t (&historyTable)[13][64]);
void scoreCaptureMoves(MoveList& list, const Board& board, const Evaluator& evaluator);

// Stable descending order of the moves from index to the end, equal scores in list order.
void sortRemainingMoves(MoveList& list);

// Picks to make by selection before the rest is sorted once: past them a node is likely to
// try every move anyway.
constexpr uint64_t SELECTED_PICKS = 3;

// The next move in the order sortMoves would have left, or nullptr at the end. The first picks
// take the earliest of the highest scores among the moves not yet taken and move it up, the
// others keeping their order; then what is left is sorted stably. Either way the moves come in
// exactly the sorted order.
// The list's size and positions in the machine's word: the 32-bit build would otherwise step and
// test its indexes on two words. No list holds more than its capacity.
inline size_t listSize(const MoveList& list) {
    return static_cast<size_t>(list.size);
}

inline Move* nextOrderedMove(MoveList& list) {
    const uint64_t at64 = list.index;
    if (at64 >= list.size) return nullptr;
    const size_t at = static_cast<size_t>(at64);
    if (at < SELECTED_PICKS) {
        const size_t size = listSize(list);
        size_t best = at;
        int32_t bestScore = list.moves[at].score;
        // Without a branch on the comparison: scores come in no order a predictor could learn.
        for (size_t i = at + 1; i < size; ++i) {
            const int32_t score = list.moves[i].score;
            const bool higher = score > bestScore;
            best = higher ? i : best;
            bestScore = higher ? score : bestScore;
        }
        if (best != at) {
            const Move chosen = list.moves[best];
            for (size_t i = best; i > at; --i) list.moves[i] = list.moves[i - 1];
            list.moves[at] = chosen;
        }
    } else if (at == SELECTED_PICKS) {
        sortRemainingMoves(list);
    }
    list.index = at + 1;
    return &list.moves[at];
}
