// The annotation of single games at a small node limit: evaluations in the form interfaces
// read, marks judged by the expected score (a lost queen in a level game is a blunder, in a
// game won anyway nothing), better lines, the input's annotations kept or dropped.
#include "next/analyse/annotator.h"

#include "analyse_test_util.h"
#include "next/analyse/pgn_writer.h"

namespace {

using namespace next::analyse;

PgnGame gameOf(const std::string& text) {
    const std::vector<analyse_test::ReadOutcome> games = analyse_test::readAll(text);
    EXPECT_EQ(games.size(), 1u);
    EXPECT_TRUE(!games.empty() && games[0].read) << (games.empty() ? "" : games[0].problem);
    return games.empty() ? PgnGame() : games[0].game;
}

PositionLimits smallSearch() {
    PositionLimits limits;
    limits.nodes = 4000;
    limits.hashMb = 4;
    return limits;
}

struct Annotated {
    PgnGame game;
    GameAnalysis analysis;
};

// The one game of the text, annotated at the small limit with the default settings.
Annotated annotated(const std::string& text) {
    PositionSearcher searcher(smallSearch());
    Annotator annotator(AnnotateSettings(), searcher);
    Annotated out{gameOf(text), {}};
    out.analysis = annotator.annotate(out.game);
    return out;
}

TEST(Annotator, WritesEvaluationsAsInterfacesShowThem) {
    const struct {
        int32_t score, mate;
        const char* text;
    } cases[] = {{17, 0, "0.17"},  {-5, 0, "-0.05"}, {0, 0, "0.00"},   {123, 0, "1.23"},
                 {-100, 0, "-1.00"}, {1999, 0, "19.99"}, {31990, 3, "#3"}, {-31990, -2, "#-2"}};
    for (const auto& c : cases) EXPECT_EQ(Annotator::evalText(c.score, c.mate), c.text) << c.score;
}

// The queen left to the bishop in the opening is a blunder, and the line after it shows what
// was better.
TEST(Annotator, MarksALostQueenAndShowsTheBetterLine) {
    const Annotated a = annotated("[White \"a\"]\n[Black \"b\"]\n\n1. e4 d5 2. Qg4 Bxg4 3. Nf3 *\n");
    const GameAnalysis& analysis = a.analysis;
    const std::vector<PgnNode>& nodes = a.game.moves.nodes;
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[2].nags, std::vector<int32_t>{NAG_BLUNDER});
    ASSERT_EQ(nodes[2].variations.size(), 1u);
    const PgnLine& better = nodes[2].variations[0];
    ASSERT_FALSE(better.nodes.empty());
    EXPECT_NE(better.nodes[0].san, "Qg4");
    EXPECT_EQ(better.nodes[0].comments[0].rfind("[%eval ", 0), 0u);
    EXPECT_NE(nodes[2].comments[0].find("Blunder. " + better.nodes[0].san + " was best."), std::string::npos)
        << nodes[2].comments[0];
    for (const PgnNode& node : nodes) EXPECT_EQ(node.comments[0].rfind("[%eval ", 0), 0u) << node.san;
    // White's chances: level at the start, lost once the queen is gone.
    ASSERT_EQ(analysis.whiteExpected.size(), 6u);
    EXPECT_NEAR(analysis.whiteExpected[0], 0.5, 0.1);
    EXPECT_LT(analysis.whiteExpected[3], 0.2);
    ASSERT_FALSE(analysis.marks.empty());
    EXPECT_EQ(analysis.marks.front().ply, 2);
    EXPECT_EQ(analysis.marks.front().nag, NAG_BLUNDER);
}

// The move that allows mate in one is a blunder with the mate in its evaluation; the mating
// move gets none (the position after it has no evaluation) and White's chances end at 0.
TEST(Annotator, MatesAreWrittenAndEndTheCurve) {
    const Annotated a = annotated("1. f3 e6 2. g4 Qh4# 0-1\n");
    const GameAnalysis& analysis = a.analysis;
    const std::vector<PgnNode>& nodes = a.game.moves.nodes;
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[2].nags, std::vector<int32_t>{NAG_BLUNDER});
    EXPECT_EQ(nodes[2].comments[0].rfind("[%eval #-1]", 0), 0u) << nodes[2].comments[0];
    EXPECT_TRUE(nodes[3].comments.empty());
    EXPECT_TRUE(nodes[3].nags.empty());
    ASSERT_EQ(analysis.whiteExpected.size(), 5u);
    EXPECT_EQ(analysis.whiteExpected[3], 0.0);
    EXPECT_EQ(analysis.whiteExpected[4], 0.0);
}

// Three queens against a rook: giving one away leaves the game as won as before.
TEST(Annotator, AGameWonAnywayIsNotFullOfBlunders) {
    const Annotated a =
        annotated("[SetUp \"1\"]\n[FEN \"4k3/8/8/3r4/8/8/QQQ5/K7 w - - 0 1\"]\n\n1. Qd3 Rxd3 2. Qb8+ Kd7 *\n");
    EXPECT_TRUE(a.analysis.marks.empty());
    for (const PgnNode& node : a.game.moves.nodes) EXPECT_TRUE(node.nags.empty()) << node.san;
}

TEST(Annotator, KeepsOrDropsTheInputsAnnotations) {
    const std::string text =
        "{Before} 1. e4 $1 {[%eval 9.99] an old note} (1. d4 {line}) 1... e5 {[%eval 1.00]} 1/2-1/2\n";
    PositionSearcher searcher(smallSearch());
    {
        Annotator annotator(AnnotateSettings(), searcher);
        PgnGame game = gameOf(text);
        annotator.annotate(game);
        const PgnNode& e4 = game.moves.nodes[0];
        EXPECT_EQ(game.moves.comments, std::vector<std::string>{"Before"});
        EXPECT_EQ(e4.nags, std::vector<int32_t>{NAG_GOOD});
        ASSERT_EQ(e4.comments.size(), 2u);
        EXPECT_EQ(e4.comments[0].rfind("[%eval ", 0), 0u);
        EXPECT_EQ(e4.comments[1], " an old note");
        EXPECT_EQ(e4.variations.size(), 1u);
        // An old evaluation alone leaves no comment behind.
        EXPECT_EQ(game.moves.nodes[1].comments.size(), 1u);
    }
    AnnotateSettings strip;
    strip.keepAnnotations = false;
    Annotator annotator(strip, searcher);
    PgnGame game = gameOf(text);
    annotator.annotate(game);
    EXPECT_TRUE(game.moves.comments.empty());
    EXPECT_TRUE(game.moves.nodes[0].nags.empty());
    EXPECT_EQ(game.moves.nodes[0].comments.size(), 1u);
    EXPECT_TRUE(game.moves.nodes[0].variations.empty());
}

// The same game and limits give the same text, also after other games on the same searcher;
// the depth is written when asked.
TEST(Annotator, SameGameSameTextWhateverCameBefore) {
    const std::string text = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n";
    AnnotateSettings settings;
    settings.showDepth = true;
    PositionSearcher searcher(smallSearch());
    Annotator annotator(settings, searcher);
    PgnGame first = gameOf(text);
    annotator.annotate(first);
    PgnGame other = gameOf("1. d4 Nf6 2. c4 g6 3. Nc3 Bg7 *\n");
    annotator.annotate(other);
    PgnGame again = gameOf(text);
    annotator.annotate(again);
    EXPECT_EQ(writeGame(first), writeGame(again));
    EXPECT_NE(writeGame(first).find(","), std::string::npos);
    const std::string& comment = first.moves.nodes[0].comments[0];
    EXPECT_TRUE(comment.size() > 10 && comment.find(',') != std::string::npos) << comment;
}

}  // namespace
