/*
 * Checks that sortMoves puts a MoveList in descending score order and keeps ties in their earlier
 * order. The helpers build a list from plain scores and read scores and origins back, so results
 * can be compared as vectors. Other tests cover the edges: a list of size zero, records that
 * differ in several fields, a list filled to MOVE_LIST_CAPACITY, and an iterator over a list the
 * caller owns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/move_list.h"
#include "tarnwick/ordering/move_ordering.h"

namespace {

// Moves told apart by their origin square, so that the order of equal scores is visible.
void fillScores(MoveList& list, const std::vector<int32_t>& scores) {
    // The loop below uses size as its write position, so old entries would otherwise stay in
    // front.
    list.size = 0;
    list.index = 0;
    for (size_t i = 0; i < scores.size(); ++i)
        list.moves[list.size++] = Move{static_cast<int32_t>(i), static_cast<int32_t>(i + 8), EMPTY, scores[i],
                                       NON_CAPTURE};
}

std::vector<int32_t> scoresOf(const MoveList& list) {
    std::vector<int32_t> out;
    for (uint64_t i = 0; i < list.size; ++i) out.push_back(list.moves[i].score);
    return out;
}

std::vector<int32_t> originsOf(const MoveList& list) {
    std::vector<int32_t> out;
    for (uint64_t i = 0; i < list.size; ++i) out.push_back(list.moves[i].from);
    return out;
}

TEST(SortMoves, DescendingAndStable) {
    struct Case {
        std::vector<int32_t> scores;
        std::vector<int32_t> sortedScores;
        std::vector<int32_t> sortedOrigins;
    };
    // In the first row the two sevens start in slots 1 and 2 and must come out as 1, 2. An
    // unstable sort could give 2, 1, which the scores alone would not show.
    const std::vector<Case> cases = {
        {{5, 7, 7, 3}, {7, 7, 5, 3}, {1, 2, 0, 3}},
        {{9, 4, 4, 1}, {9, 4, 4, 1}, {0, 1, 2, 3}},
        {{1, 2, 3, 4}, {4, 3, 2, 1}, {3, 2, 1, 0}},
        {{-32000, 50000, -32000, -41000, 50000}, {50000, 50000, -32000, -32000, -41000}, {1, 4, 0, 2, 3}},
        {{42}, {42}, {0}},
    };
    for (const Case& c : cases) {
        MoveIterator it;
        fillScores(*it.list, c.scores);
        sortMoves(it);
        EXPECT_EQ(scoresOf(*it.list), c.sortedScores);
        EXPECT_EQ(originsOf(*it.list), c.sortedOrigins);
    }
}

TEST(SortMoves, EmptyListIsUntouched) {
    MoveIterator it;
    // Both records lie beyond size 0 with ascending scores, so a sort that ignored size would swap
    // them.
    it.list->moves[0] = Move{3, 4, EMPTY, 10, NON_CAPTURE};
    it.list->moves[1] = Move{5, 6, EMPTY, 20, NON_CAPTURE};
    sortMoves(it);
    EXPECT_EQ(it.list->size, 0u);
    EXPECT_EQ(it.list->moves[0].from, 3);
    EXPECT_EQ(it.list->moves[1].from, 5);
}

TEST(SortMoves, WholeRecordsMove) {
    MoveIterator it;
    MoveList& list = *it.list;
    list.moves[0] = Move{A2, A3, EMPTY, 1, NON_CAPTURE};
    list.moves[1] = Move{G7, G8, WHITE_KNIGHT, 2, PROMOTION};
    list.size = 2;
    sortMoves(it);
    EXPECT_EQ(list.moves[0].from, G7);
    EXPECT_EQ(list.moves[0].to, G8);
    EXPECT_EQ(list.moves[0].promotionPiece, WHITE_KNIGHT);
    EXPECT_EQ(list.moves[0].type, PROMOTION);
    EXPECT_EQ(list.moves[1].from, A2);
    EXPECT_EQ(list.moves[1].promotionPiece, EMPTY);
}

TEST(SortMoves, FullListInReverseOrder) {
    // The worst case for the bubble sort: every pass moves the lowest score one step.
    std::vector<int32_t> scores;
    for (int i = 0; i < MOVE_LIST_CAPACITY; ++i) scores.push_back(i);
    MoveIterator it;
    fillScores(*it.list, scores);
    sortMoves(it);
    // Slot i started with score i, so the sorted list must hold the mirrored value there.
    for (int i = 0; i < MOVE_LIST_CAPACITY; ++i) ASSERT_EQ(it.list->moves[i].score, MOVE_LIST_CAPACITY - 1 - i);
}

TEST(SortMoves, SortsTheGivenList) {
    MoveList given;
    fillScores(given, {1, 3, 2});
    // The iterator must point at the given list, not copy it: the sorted scores are read from
    // given, and ownList stays empty.
    MoveIterator it(given);
    EXPECT_EQ(it.list, &given);
    sortMoves(it);
    EXPECT_EQ(scoresOf(given), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(it.ownList.size, 0u);
}

}  // namespace
