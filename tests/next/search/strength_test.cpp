// Strength limiting: at full strength the search is left alone and plays its best line; a
// weakened one is capped in nodes, keeps several lines, and plays only lines close to the best.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "next/search/strength.h"

namespace {

using next::RootMove;
using next::StrengthLimit;

std::vector<RootMove> linesScored(const std::vector<int32_t>& scores) {
    std::vector<RootMove> moves(scores.size());
    for (size_t i = 0; i < scores.size(); ++i) moves[i].score = scores[i];
    return moves;
}

TEST(NextStrength, FullStrengthLeavesTheSearchAloneAndPlaysTheBest) {
    for (const int32_t elo : {0, next::FULL_STRENGTH_ELO, next::FULL_STRENGTH_ELO + 500}) {
        StrengthLimit strength;
        strength.begin(elo);
        EXPECT_FALSE(strength.weakened()) << elo;
        next::SearchLimits limits;
        limits.nodes = 0;
        int32_t multiPV = 1;
        strength.limit(limits, multiPV);
        EXPECT_EQ(limits.nodes, 0u) << elo;
        EXPECT_EQ(multiPV, 1) << elo;
        const std::vector<RootMove> moves = linesScored({10, 9, 8, 7});
        for (int i = 0; i < 50; ++i) EXPECT_EQ(strength.chooseLine(moves, 4), 0u) << elo;
    }
}

TEST(NextStrength, AWeakenedSearchIsCappedAndPlaysOnlyCloseLines) {
    StrengthLimit strength;
    strength.begin(1200);
    ASSERT_TRUE(strength.weakened());
    // The cap of the level, or a smaller one the interface asked for.
    for (const uint64_t asked : {uint64_t(0), uint64_t(10), uint64_t(1) << 40}) {
        next::SearchLimits limits;
        limits.nodes = asked;
        int32_t multiPV = 1;
        strength.limit(limits, multiPV);
        const uint64_t cap = next::nodesForElo(1200);
        EXPECT_EQ(limits.nodes, asked == 0 ? cap : std::min(asked, cap)) << asked;
        EXPECT_GE(multiPV, 4);
    }
    const int32_t spread = next::spreadForElo(1200);
    ASSERT_GT(spread, 10);
    // Lines within the spread are all played at times; one far below, or unscored, never.
    const std::vector<RootMove> moves = linesScored({50, 50 - spread / 2, 50 - spread - 200, -next::INFINITE_SCORE});
    std::set<size_t> played;
    for (int i = 0; i < 400; ++i) played.insert(strength.chooseLine(moves, moves.size()));
    EXPECT_EQ(played, (std::set<size_t>{0, 1}));
    // From 2000 up there is no spread: one line is searched and the best is played.
    strength.begin(2100);
    next::SearchLimits limits;
    int32_t multiPV = 1;
    strength.limit(limits, multiPV);
    EXPECT_EQ(multiPV, 1);
    EXPECT_EQ(limits.nodes, next::nodesForElo(2100));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(strength.chooseLine(moves, moves.size()), 0u);
}

TEST(NextStrength, NodesGrowWithTheEloThroughTheCalibratedLevels) {
    // The calibrated levels are met (up to rounding down), no Elo gets fewer nodes than the one
    // below it and every ten Elo more, and Elo outside the range is clamped to its ends.
    for (const auto& [elo, nodes] : std::vector<std::pair<int32_t, uint64_t>>{{1500, 1500}, {2000, 12000}, {2500, 500000}}) {
        EXPECT_NEAR(static_cast<double>(next::nodesForElo(elo)), static_cast<double>(nodes), 1.0) << elo;
    }
    for (int32_t elo = next::MIN_ELO; elo < next::FULL_STRENGTH_ELO; ++elo) {
        ASSERT_LE(next::nodesForElo(elo), next::nodesForElo(elo + 1)) << elo;
        if (elo + 10 <= next::FULL_STRENGTH_ELO) {
            ASSERT_LT(next::nodesForElo(elo), next::nodesForElo(elo + 10)) << elo;
        }
    }
    EXPECT_EQ(next::nodesForElo(-5), next::nodesForElo(next::MIN_ELO));
    EXPECT_EQ(next::nodesForElo(99999), next::nodesForElo(next::FULL_STRENGTH_ELO));
}

}  // namespace
