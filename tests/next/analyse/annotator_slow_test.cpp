// Evaluations stay scores through a whole game at a node limit: once, a search stopped in an
// aspiration re-search gave its unscored first move's "no score" (-32001) as the result, which
// came out as [%eval 320.01] after 7. Qb3 in this game.
#include "next/analyse/annotator.h"

#include <cstdlib>

#include "analyse_test_util.h"

namespace {

using namespace next::analyse;

TEST(AnnotatorSlow, EveryEvaluationIsAScoreOrAMate) {
    const std::vector<analyse_test::ReadOutcome> games =
        analyse_test::readAll("1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 *\n");
    ASSERT_EQ(games.size(), 1u);
    PgnGame game = games[0].game;
    PositionLimits limits;
    limits.nodes = 300000;
    PositionSearcher searcher(limits);
    Annotator annotator(AnnotateSettings(), searcher);
    annotator.annotate(game);
    for (const PgnNode& node : game.moves.nodes) {
        ASSERT_FALSE(node.comments.empty());
        const std::string& c = node.comments[0];
        ASSERT_EQ(c.rfind("[%eval ", 0), 0u) << c;
        if (c[7] == '#') continue;
        const double pawns = std::atof(c.c_str() + 7);
        EXPECT_LT(std::abs(pawns), 30.0) << node.san << " " << c;
    }
}

}  // namespace
