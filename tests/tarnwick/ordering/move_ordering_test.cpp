#include "tarnwick/ordering/move_ordering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "board/move_list.h"

namespace {

// Moves told apart by their origin, so that the order among equal scores shows.
void fillScores(MoveList& list, const std::vector<int32_t>& scores) {
    list.size = 0;
    list.index = 0;
    for (size_t i = 0; i < scores.size(); ++i)
        list.moves[list.size++] = Move{static_cast<int32_t>(i), static_cast<int32_t>(i % 64), EMPTY, scores[i],
                                       NON_CAPTURE};
}

// The origins in the order the full stable sort leaves.
std::vector<int32_t> sortedOrigins(const std::vector<int32_t>& scores) {
    MoveList list;
    fillScores(list, scores);
    MoveIterator it(list);
    sortMoves(it);
    std::vector<int32_t> out;
    for (uint64_t i = 0; i < list.size; ++i) out.push_back(list.moves[i].from);
    return out;
}

std::vector<int32_t> pickedOrigins(const std::vector<int32_t>& scores) {
    MoveList list;
    fillScores(list, scores);
    std::vector<int32_t> out;
    while (Move* m = nextOrderedMove(list)) out.push_back(m->from);
    return out;
}

TEST(NextOrderedMove, TakesTheMovesInTheOrderOfTheStableSort) {
    const std::vector<std::vector<int32_t>> cases = {
        {},
        {7},
        {5, 7, 7, 3},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {8, 7, 6, 5, 4, 3, 2, 1},
        {4, 4, 4, 4, 4, 4},
        {-32000, 50000, -32000, -41000, 50000, 5000, 5000, 90000 - 32000},
    };
    for (const auto& scores : cases) EXPECT_EQ(pickedOrigins(scores), sortedOrigins(scores));

    // Lists long and short, with few distinct scores so that ties are everywhere.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        const size_t size = random() % 60;
        const int32_t spread = 1 + static_cast<int32_t>(random() % 6);
        std::vector<int32_t> scores;
        for (size_t i = 0; i < size; ++i) scores.push_back(static_cast<int32_t>(random() % spread) * 1000 - 2000);
        ASSERT_EQ(pickedOrigins(scores), sortedOrigins(scores)) << "round " << round;
    }
}

TEST(NextOrderedMove, AScoreWrittenIntoATakenMoveDoesNotDisturbTheRest) {
    // The search writes each searched move's result into its record; the picks that follow
    // must not see it.
    const std::vector<int32_t> scores = {10, 30, 20, 30, 10, 40, 20, 0};
    MoveList list;
    fillScores(list, scores);
    std::vector<int32_t> out;
    while (Move* m = nextOrderedMove(list)) {
        out.push_back(m->from);
        m->score = 1000000;
    }
    EXPECT_EQ(out, sortedOrigins(scores));
}

TEST(NextOrderedMove, SortMovesStillSortsTheWholeListWhateverTheIndex) {
    MoveList list;
    fillScores(list, {1, 3, 2});
    list.index = 2;
    MoveIterator it(list);
    sortMoves(it);
    EXPECT_EQ(list.moves[0].from, 1);
    EXPECT_EQ(list.moves[1].from, 2);
    EXPECT_EQ(list.moves[2].from, 0);
    EXPECT_EQ(list.index, 2u);
}

}  // namespace
