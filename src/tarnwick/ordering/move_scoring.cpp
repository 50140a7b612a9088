#include <limits>

#include "board/board.h"
#include "board/move_list.h"
#include "tarnwick/eval/evaluator.h"
#include "tarnwick/ordering/move_ordering.h"

namespace {

constexpr int32_t IID_BONUS = 90000;
constexpr int32_t HASH_BONUS = 80000;
constexpr int32_t KILLER1_BONUS = 45000;
constexpr int32_t KILLER2_BONUS = 40000;
constexpr int32_t PROMOTION_CAPTURE_BONUS = 70000;
constexpr int32_t PROMOTION_BONUS = 60000;
constexpr int32_t GOOD_CAPTURE_BONUS = 55000;
constexpr int32_t EQUAL_CAPTURE_BONUS = 50000;
constexpr int32_t BAD_CAPTURE_BONUS = -9000;
constexpr int32_t NON_CAPTURE_BONUS = 5000;

bool onBoard(int32_t square) {
    return static_cast<uint32_t>(square) < 64;
}

// The piece standing on a move's square; a record whose square lies off the board (it never
// comes from the generators) reads as empty rather than outside the board.
Piece pieceOn(const Board& board, int32_t square) {
    return onBoard(square) ? board.squares[square] : EMPTY;
}

// Attacker minus victim, so the most valuable victim for the cheapest attacker scores lowest.
// `row` is the evaluator's value row for the board, looked up once per list, or nullptr when
// the counter has none.
int32_t captureBase(const Board& board, const Evaluator& evaluator, const int32_t* row, const Move& move,
                    Piece victim) {
    const Piece attacker = pieceOn(board, move.from);
    if (row != nullptr) return row[attacker] - row[victim];
    return evaluator.getPieceValue(board, attacker) - evaluator.getPieceValue(board, victim);
}

bool isMove(const Move& special) {
    return special.from != NO_SQUARE;
}

// History counters grow with the search; a sum past the 32-bit range saturates instead of
// wrapping a quiet move to the front or back of the list.
int32_t addSaturated(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// By move type; every other type, in range or not, gets nothing.
constexpr int32_t CAPTURE_TYPE_BONUS[BAD_CAPTURE + 1] = {
    0, 0, GOOD_CAPTURE_BONUS, PROMOTION_CAPTURE_BONUS, 0, EQUAL_CAPTURE_BONUS, 0, 0, 0, BAD_CAPTURE_BONUS};
static_assert(GOOD_CAPTURE == 2 && PROMOTION_CAPTURE == 3 && EQUAL_CAPTURE == 5 && BAD_CAPTURE == 9);

int32_t captureTypeBonus(int32_t type) {
    return static_cast<uint32_t>(type) <= BAD_CAPTURE ? CAPTURE_TYPE_BONUS[type] : 0;
}

}  // namespace

void scoreInteriorMoves(MoveList& l, const Board& board, const Evaluator& evaluator, int32_t ply,
                        const Move& iidMove, const Move& hashMove, const Move& killer1, const Move& killer2,
                        const int32_t (&historyTable)[13][64]) {
    const bool hasIid = isMove(iidMove);
    const bool hasHash = isMove(hashMove);
    const int32_t* row = evaluator.pieceValueRow(board);
    const size_t size = listSize(l);
    for (size_t i = 0; i < size; ++i) {
        Move& move = l.moves[i];

        const Piece victim = pieceOn(board, move.to);
        if (victim != EMPTY) {
            // The root list keeps the generator's score and is never rescored, so adding to it
            // leaves root captures the difference below the generator's mark.
            const int32_t base = captureBase(board, evaluator, row, move, victim);
            move.score = ply == 0 ? move.score + base : base;
        }

        if (hasIid && move.sameMove(iidMove)) {
            move.type = IID_MOVE;
            move.score += IID_BONUS;
        } else if (hasHash && move.sameMove(hashMove)) {
            move.type = HASH_MOVE;
            move.score += HASH_BONUS;
        } else if (move.sameMove(killer1)) {
            move.type = KILLER1;
            move.score += KILLER1_BONUS;
        } else if (move.sameMove(killer2)) {
            move.type = KILLER2;
            move.score += KILLER2_BONUS;
        }

        switch (move.type) {
            case PROMOTION:
                move.score += PROMOTION_BONUS;
                break;
            case NON_CAPTURE: {
                const int32_t row = pieceType[pieceOn(board, move.from)];
                const int32_t history = onBoard(move.to) ? historyTable[row][move.to] : 0;
                move.score = addSaturated(move.score + NON_CAPTURE_BONUS, history);
                break;
            }
            default:
                move.score += captureTypeBonus(move.type);
                break;
        }
    }
}

void scoreCaptureMoves(MoveList& l, const Board& board, const Evaluator& evaluator) {
    const int32_t* row = evaluator.pieceValueRow(board);
    const size_t size = listSize(l);
    for (size_t i = 0; i < size; ++i) {
        Move& move = l.moves[i];
        const Piece victim = pieceOn(board, move.to);
        if (victim != EMPTY) move.score = captureBase(board, evaluator, row, move, victim);
        move.score += captureTypeBonus(move.type);
    }
}

void scoreMoves(MoveIterator& moves, const Board& board, const Evaluator& evaluator, int32_t ply,
                const Move& iidMove, const Move& hashMove, const Move& killer1, const Move& killer2,
                const int32_t (&historyTable)[13][64]) {
    scoreInteriorMoves(*moves.list, board, evaluator, ply, iidMove, hashMove, killer1, killer2, historyTable);
    sortMoves(moves);
    moves.list->index = 0;
}

void scoreMoves(MoveIterator& moves, const Board& board, const Evaluator& evaluator) {
    scoreCaptureMoves(*moves.list, board, evaluator);
    sortMoves(moves);
    moves.list->index = 0;
}

void sortMoves(MoveIterator& moves) {
    const uint64_t index = moves.list->index;
    moves.list->index = 0;
    sortRemainingMoves(*moves.list);
    moves.list->index = index;
}

void sortRemainingMoves(MoveList& l) {
    // Descending and stable: a move only passes those with a strictly lower score, so equal
    // scores keep their generation order. This is the order a bubble sort that swaps only on
    // a strictly greater score ends in, reached with far fewer moves of the records.
    const size_t first = static_cast<size_t>(l.index);
    const size_t size = listSize(l);
    for (size_t i = first + 1; i < size; ++i) {
        const Move m = l.moves[i];
        size_t j = i;
        while (j > first && l.moves[j - 1].score < m.score) {
            l.moves[j] = l.moves[j - 1];
            --j;
        }
        l.moves[j] = m;
    }
}
