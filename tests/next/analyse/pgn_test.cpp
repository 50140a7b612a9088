// Reading and writing PGN: a file of tricky and broken games (comments of both kinds, nested
// variations, NAGs and suffixes, escapes, % lines, lenient moves, Chess960, a game ending
// without its result, bad games between good ones), and the writer's output read back.
#include "next/analyse/pgn_writer.h"

#include "board/san.h"

#include "analyse_test_util.h"

namespace {

using namespace next::analyse;
using analyse_test::mainLine;
using analyse_test::readAll;

// The games of mixed.pgn in order: whether each can be read, and for those that cannot, a
// part of the reason that names what is wrong.
struct Expected {
    const char* event;
    bool read;
    const char* problem;
};

const Expected MIXED[] = {
    {"Tricky \"quoted\" \\ back", true, ""},
    {"Illegal move", false, "an illegal move \"Nf6\" at 2. (line 19)"},
    {"Opera", true, ""},
    {"Bad tag", false, "a tag that is not [Name \"value\"] (line 34)"},
    {"Ambiguous", false, "an ambiguous move \"Nd2\" at 3. (line 43)"},
    {"Bad FEN", false, "is not a position: each side needs exactly one king"},
    {"Unfinished", false, "the moves end without a result"},
    {"Chess960", true, ""},
    {"Crazyhouse", false, "the variant \"Crazyhouse\" is not chess"},
    {"Lenient", true, ""},
    {"No result at the end", false, "the moves end without a result"},
};

TEST(PgnReader, ReadsGoodGamesAndRefusesBadOnesWithTheReason) {
    const std::vector<analyse_test::ReadOutcome> games = readAll(analyse_test::fileText(analyse_test::dataPath("mixed.pgn")));
    ASSERT_EQ(games.size(), std::size(MIXED));
    for (size_t i = 0; i < games.size(); ++i) {
        const Expected& e = MIXED[i];
        EXPECT_EQ(games[i].raw.number, static_cast<int64_t>(i + 1));
        EXPECT_EQ(games[i].read, e.read) << e.event << ": " << games[i].problem;
        if (e.read) {
            EXPECT_EQ(games[i].game.tag("Event"), e.event);
        } else {
            EXPECT_NE(games[i].problem.find(e.problem), std::string::npos) << games[i].problem;
        }
    }
}

TEST(PgnReader, KeepsTheTextOfEachGameExactly) {
    const std::string text = analyse_test::fileText(analyse_test::dataPath("mixed.pgn"));
    const std::vector<analyse_test::ReadOutcome> games = readAll(text);
    ASSERT_EQ(games.size(), std::size(MIXED));
    EXPECT_EQ(games[1].raw.text, "[Event \"Illegal move\"]\n[White \"W2\"]\n[Black \"B2\"]\n[Result \"*\"]\n\n"
                                 "1. e4 e5 2. Nf6 Nc6 *");
    // Unfinished: the text stops before the next game's tags.
    EXPECT_EQ(games[6].raw.text, "[Event \"Unfinished\"]\n[White \"W7\"]\n[Black \"B7\"]\n\n1. d4 d5 2. c4");
    EXPECT_EQ(games[10].raw.text, "[Event \"No result at the end\"]\n\n1. e4 e5");
    // The % line and the byte order mark before the first game are not part of it.
    EXPECT_EQ(games[0].raw.text.rfind("[Event \"Tricky", 0), 0u);
}

TEST(PgnReader, ReadsCommentsVariationsAndNagsIntoTheTree) {
    const std::vector<analyse_test::ReadOutcome> games = readAll(analyse_test::fileText(analyse_test::dataPath("mixed.pgn")));
    ASSERT_GE(games.size(), 1u);
    const PgnGame& g = games[0].game;
    EXPECT_EQ(g.tags.size(), 8u);
    EXPECT_EQ(g.tag("White"), "A, B");
    EXPECT_EQ(g.result, "1-0");
    EXPECT_EQ(mainLine(g.moves), "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
    ASSERT_EQ(g.moves.comments, std::vector<std::string>{"Game comment"});
    const PgnNode& e4 = g.moves.nodes[0];
    EXPECT_EQ(e4.nags, std::vector<int32_t>{NAG_GOOD});
    EXPECT_EQ(e4.comments, std::vector<std::string>{"best by test"});
    ASSERT_EQ(e4.variations.size(), 1u);
    const PgnLine& d4 = e4.variations[0];
    EXPECT_EQ(mainLine(d4), "d2d4 d7d5 c2c4");
    ASSERT_EQ(d4.nodes[1].variations.size(), 1u);
    EXPECT_EQ(mainLine(d4.nodes[1].variations[0]), "g8f6 c2c4");
    ASSERT_EQ(d4.nodes[1].variations[0].nodes[1].variations.size(), 1u);
    EXPECT_EQ(mainLine(d4.nodes[1].variations[0].nodes[1].variations[0]), "g1f3");
    EXPECT_EQ(g.moves.nodes[1].comments, std::vector<std::string>{" rest of line comment"});
    EXPECT_EQ(g.moves.nodes[2].nags, std::vector<int32_t>{NAG_INTERESTING});
    EXPECT_EQ(g.moves.nodes[5].nags, std::vector<int32_t>{NAG_DUBIOUS});
    EXPECT_EQ(g.moves.nodes[8].san, "O-O");

    // Chess960: castling with rooks off the corners, from a FEN's move number on.
    const PgnGame& c = games[7].game;
    EXPECT_TRUE(c.start.chess960);
    EXPECT_EQ(c.firstMoveNumber, 12);
    EXPECT_EQ(mainLine(c.moves), "e1g1 e8b8 d2d4 d7d5");
    // Lenient forms are read and kept in standard notation.
    const PgnGame& l = games[9].game;
    EXPECT_EQ(mainLine(l.moves), "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8e7 d2d4 e5d4 e4e5 d7d5 e5d6 e7d6");
    EXPECT_EQ(l.moves.nodes[6].san, "O-O");
    EXPECT_EQ(l.moves.nodes[12].san, "exd6");
}

TEST(PgnWriter, WritesTheExportFormat) {
    const std::vector<analyse_test::ReadOutcome> games = readAll(analyse_test::fileText(analyse_test::dataPath("mixed.pgn")));
    ASSERT_GE(games.size(), 8u);
    EXPECT_EQ(writeGame(games[0].game),
              "[Event \"Tricky \\\"quoted\\\" \\\\ back\"]\n"
              "[Site \"?\"]\n"
              "[Date \"2024.01.02\"]\n"
              "[Round \"1\"]\n"
              "[White \"A, B\"]\n"
              "[Black \"C\"]\n"
              "[Result \"1-0\"]\n"
              "[Annotator \"someone\"]\n"
              "\n"
              "{Game comment} 1. e4 $1 {best by test} (1. d4 d5 (1... Nf6 2. c4 (2. Nf3))\n"
              "2. c4) 1... e5 {rest of line comment} 2. Nf3 $5 Nc6 3. Bb5 a6 $6 4. Ba4 Nf6\n"
              "5. O-O Be7 1-0\n"
              "\n");
    // Missing roster tags are filled in, the rest follow in their order; Black's first move
    // of a game from a FEN carries its number.
    const std::string c = writeGame(games[7].game);
    EXPECT_EQ(c.substr(0, c.find("\n\n") + 2),
              "[Event \"Chess960\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"W8\"]\n"
              "[Black \"B8\"]\n[Result \"1/2-1/2\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
              "[FEN \"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 12\"]\n\n");
    EXPECT_NE(c.find("12. O-O O-O-O 13. d4 d5 1/2-1/2\n"), std::string::npos) << c;
}

// What the writer gives, read back, is the same game, and writing it again gives the same text.
TEST(PgnWriter, OutputReadsBackToTheSameGames) {
    const std::vector<analyse_test::ReadOutcome> games = readAll(analyse_test::fileText(analyse_test::dataPath("mixed.pgn")));
    std::string all;
    std::vector<const PgnGame*> good;
    for (const analyse_test::ReadOutcome& o : games) {
        if (!o.read) continue;
        all += writeGame(o.game);
        good.push_back(&o.game);
    }
    const std::vector<analyse_test::ReadOutcome> again = readAll(all);
    ASSERT_EQ(again.size(), good.size());
    std::string rewritten;
    for (size_t i = 0; i < again.size(); ++i) {
        ASSERT_TRUE(again[i].read) << again[i].problem;
        EXPECT_EQ(mainLine(again[i].game.moves), mainLine(good[i]->moves));
        EXPECT_EQ(again[i].game.result, good[i]->result);
        rewritten += writeGame(again[i].game);
    }
    EXPECT_EQ(rewritten, all);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80u) << line;
        EXPECT_TRUE(line.empty() || line[0] != '%') << line;
    }
}

// Long comments and long lines of moves wrap at word breaks; a comment command stays whole and
// a black move after a comment or at a variation's start carries its number.
TEST(PgnWriter, WrapsLongTextAndNumbersBlackMovesWhereNeeded) {
    PgnGame game;
    game.result = "*";
    Board board = game.start;
    const char* moves[] = {"e4", "e5", "Nf3", "Nc6"};
    for (const char* san : moves) {
        PgnNode node;
        ASSERT_EQ(sanToMove(board, san, node.move), SanStatus::OK);
        node.san = moveToSan(board, node.move);
        MoveBackup backup;
        board.doMove(node.move, backup);
        game.moves.nodes.push_back(node);
    }
    game.moves.nodes[0].comments.push_back(std::string(70, 'a') + " [%clk 0:01:02] %not-a-line-start }");
    PgnLine variation;
    variation.nodes.push_back(game.moves.nodes[1]);
    variation.nodes[0].san = "e5";
    game.moves.nodes[1].variations.push_back(variation);
    const std::string text = writeGame(game);
    const std::string moveText = text.substr(text.find("\n\n") + 2);
    EXPECT_EQ(moveText, "1. e4 {" + std::string(70, 'a') + "\n[%clk 0:01:02] %not-a-line-start )} 1... e5 (1... e5) 2. Nf3 Nc6 *\n\n");
}

}  // namespace

namespace {

// Damaged files: bytes changed, dropped and doubled at random places of the test file. Every
// game is read or refused, never more than the text holds, and what is read writes out as PGN
// that reads back to the same moves.
TEST(PgnReader, DamagedFilesAreReadOrRefusedGameByGame) {
    const std::string original = analyse_test::fileText(analyse_test::dataPath("mixed.pgn"));
    uint64_t state = 12345;
    const auto random = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const char bytes[] = "[]{}()\"\\;%$!?.*-/=+#0123456789abcdefghKQRBNPOx \n\t\xff\xef\xbb\xbf";
    for (int round = 0; round < 300; ++round) {
        std::string text = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < changes && !text.empty(); ++k) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = bytes[random() % (sizeof(bytes) - 1)]; break;
            case 1: text.erase(at, 1 + random() % 20); break;
            default: text.insert(at, text.substr(at, 1 + random() % 40)); break;
            }
        }
        const std::vector<analyse_test::ReadOutcome> games = readAll(text);
        size_t rawBytes = 0;
        for (const analyse_test::ReadOutcome& g : games) {
            rawBytes += g.raw.text.size();
            if (!g.read) {
                EXPECT_FALSE(g.problem.empty());
                continue;
            }
            const std::vector<analyse_test::ReadOutcome> again = readAll(writeGame(g.game));
            ASSERT_EQ(again.size(), 1u) << text;
            ASSERT_TRUE(again[0].read) << again[0].problem << "\n" << writeGame(g.game);
            EXPECT_EQ(mainLine(again[0].game.moves), mainLine(g.game.moves));
        }
        EXPECT_LE(rawBytes, text.size());
    }
}

}  // namespace
