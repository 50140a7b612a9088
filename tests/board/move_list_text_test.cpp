/*
 * Feeds move text to the board and checks how much is played, where the list stops and what state
 * is left. playMoves goes on from the current position, plays tokens up to the first that matches
 * no legal move and returns how many it played; loadFromMoves returns to the start position first.
 * The lookup and the search for any legal move are also tested directly, with the rule that asking
 * must leave the board unchanged. The last two tests run the counter high and check that it stays
 * a valid place in the key history.
 */
#include "board_test_util.h"

namespace {

using board_test::boardFromFen;
using board_test::invariantsHold;
using board_test::sameBoard;

Board afterMoves(const std::string& moves) {
    Board board;
    board.loadFromMoves(moves);
    return board;
}

}  // namespace

TEST(MoveListText, PlaysFromTheStartPosition) {
    const Board board = afterMoves("e2e4 e7e5");
    EXPECT_EQ(board.moveCounter, 3);
    EXPECT_EQ(board.enPassant, E5);
    EXPECT_EQ(board.squares[E4], WHITE_PAWN);
    EXPECT_EQ(board.squares[E5], BLACK_PAWN);
    EXPECT_EQ(board.sideToMove, WHITE);
    EXPECT_TRUE(sameBoard(board, afterMoves("  e2e4    e7e5  ")));
    EXPECT_TRUE(sameBoard(afterMoves(""), Board()));
    EXPECT_TRUE(sameBoard(afterMoves("   "), Board()));
}

TEST(MoveListText, LoadStartsOverButPlayContinues) {
    Board board;
    board.loadFromMoves("e2e4");
    board.loadFromMoves("d2d4");
    EXPECT_EQ(board.squares[E2], WHITE_PAWN);
    EXPECT_EQ(board.squares[D4], WHITE_PAWN);
    EXPECT_EQ(board.playMoves("d7d5 c2c4"), 2);
    // The counter starts at 1 and gains one for each ply: d2d4 from the load and two more from the
    // play.
    EXPECT_EQ(board.moveCounter, 4);
    EXPECT_EQ(board.squares[C4], WHITE_PAWN);
}

// The first four characters name the squares, and a fifth matters only if it is a promotion
// letter. So e2e4x plays e2e4, while e2e4q asks for a promotion that does not exist and stops at
// 0. With a tab the token runs on to the next space: e2e4 is played, the tab is its fifth
// character and e7e5 is never read as a move.
TEST(MoveListText, TheFirstTokenThatIsNoLegalMoveEndsTheList) {
    struct Case {
        const char* moves;
        int played;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"e2e4 e7e5 g1f3", 3, "all legal"},
        {"e2e4 e7 g1f3", 1, "token too short"},
        {"e2e4 e7e g1f3", 1, "three characters"},
        {"e2e4 i7i5 g1f3", 1, "file outside a-h"},
        {"e2e4 e9e5 g1f3", 1, "rank outside 1-8"},
        {"e2e4 E7E5 g1f3", 1, "upper-case square"},
        {"e2e4 e7e4 g1f3", 1, "no such move"},
        {"e2e4 e2e4", 1, "no piece of the side to move on e2"},
        {"e2e4 d1h5", 1, "White's move with Black to move"},
        {"e1g1", 0, "castling through own pieces"},
        {"e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1g1", 6, "castling after the rights are gone"},
        {"e2e4 f7f6 d1h5 e8f7", 3, "king walks into the queen"},
        {"e2e4 f7f6 d1h5 g7g6 h5g6 a7a6", 5, "pawn g6 was taken"},
        {"e2e4 f7f6 d1h5 a7a6", 3, "in check, a7a6 leaves the king attacked"},
        {"e2e4q e7e5", 0, "promotion letter on a move that is no promotion"},
        {"e2e4x e7e5", 2, "other fifth characters give no promotion"},
        {"e2e4\r e7e5\r", 2, "carriage return as fifth character"},
        {"e2e4\te7e5", 1, "a tab is no separator: the token is e2e4 with a fifth character"},
    };
    for (const Case& c : cases) {
        Board board;
        EXPECT_EQ(board.playMoves(c.moves), c.played) << c.moves << " (" << c.why << ")";
        EXPECT_EQ(board.moveCounter, 1 + c.played) << c.moves;
        EXPECT_TRUE(invariantsHold(board)) << c.moves;
    }
}

TEST(MoveListText, PromotionNeedsALowerCaseLetter) {
    const std::string fen = "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1";
    struct Case {
        const char* move;
        // EMPTY means that the promotion must be refused.
        Piece onE8;
    };
    const std::vector<Case> cases = {
        {"e7e8q", WHITE_QUEEN}, {"e7e8r", WHITE_ROOK}, {"e7e8b", WHITE_BISHOP},
        {"e7e8n", WHITE_KNIGHT}, {"e7e8Q", EMPTY},      {"e7e8", EMPTY},
        {"e7e8k", EMPTY},        {"e7e8p", EMPTY},
    };
    for (const Case& c : cases) {
        Board board = boardFromFen(fen);
        // The king move is a probe: it is played only if the promotion before it was. None of the
        // four promoted pieces on e8 attacks h7, so g7h7 is legal after each, even after the
        // knight's check. Without a valid letter nothing matches, because moves to the last rank
        // carry a promotion piece, and both pieces stay where they were.
        board.playMoves(std::string(c.move) + " g7h7");
        EXPECT_EQ(board.squares[E8], c.onE8) << c.move;
        if (c.onE8 == EMPTY) {
            EXPECT_EQ(board.squares[E7], WHITE_PAWN) << c.move << " must end the list";
            EXPECT_EQ(board.squares[G7], BLACK_KING) << c.move << " must end the list";
        } else {
            EXPECT_EQ(board.squares[H7], BLACK_KING) << c.move;
        }
        EXPECT_TRUE(invariantsHold(board)) << c.move;
    }
    // The same letter gives a black piece here, since the colour comes from the side to move.
    Board black = boardFromFen("4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1");
    EXPECT_EQ(black.playMoves("b2a1n"), 1);
    EXPECT_EQ(black.squares[A1], BLACK_KNIGHT);
}

TEST(MoveListText, FindLegalMoveMatchesSquaresAndPromotion) {
    Board board = boardFromFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    Move move{};
    ASSERT_TRUE(board.findLegalMove(E1, G1, EMPTY, move));
    EXPECT_EQ(move.from, E1);
    EXPECT_EQ(move.to, G1);
    EXPECT_EQ(move.type, NON_CAPTURE);
    const Board before = board;
    // The squares match the castling move, but the asked promotion does not, so the lookup fails.
    // Equal squares and NO_SQUARE are valid questions too, with the answer false.
    EXPECT_FALSE(board.findLegalMove(E1, G1, WHITE_QUEEN, move));
    EXPECT_FALSE(board.findLegalMove(A1, A1, EMPTY, move));
    EXPECT_FALSE(board.findLegalMove(NO_SQUARE, NO_SQUARE, EMPTY, move));
    EXPECT_TRUE(sameBoard(board, before));
}

// Mate and stalemate both give false; telling them apart takes a separate check test.
TEST(MoveListText, HasLegalMove) {
    struct Case {
        const char* fen;
        bool expected;
    };
    const std::vector<Case> cases = {
        {START_POSITION_FEN, true},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},  // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},                                // stalemate
        {"7k/5Q2/6K1/8/8/p7/8/8 b - - 0 1", true},                                // a pawn can move
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
    };
    for (const Case& c : cases) {
        Board board = boardFromFen(c.fen);
        const Board before = board;
        EXPECT_EQ(board.hasLegalMove(), c.expected) << c.fen;
        EXPECT_TRUE(sameBoard(board, before)) << c.fen;
    }
}

TEST(MoveListText, LongGameKeepsTheCounterInRangeAndRecentKeysInPlace) {
    // Knights out and back: the position repeats every four plies.
    const std::string cycle = "g1f3 g8f6 f3g1 f6g8 ";
    std::string moves;
    for (int i = 0; i < 300; ++i) moves += cycle;  // 1200 plies
    Board board;
    EXPECT_EQ(board.playMoves(moves), 1200);
    // The counter is also the index into keyHistory, so after a long game it need not equal the
    // number of plies played; it only has to lie within 256 of the limit.
    EXPECT_GE(board.moveCounter, MAX_GAME_COUNTER - 256);
    EXPECT_LE(board.moveCounter, MAX_GAME_COUNTER);
    EXPECT_TRUE(invariantsHold(board));
    EXPECT_EQ(board.keyHistory[board.moveCounter], board.key ^ sideKey);

    // Every key from the oldest kept one up matches the position of the cycle it belongs to.
    const Board start;
    Board afterOne = start;
    afterOne.playMoves("g1f3");
    Board afterTwo = afterOne;
    afterTwo.playMoves("g8f6");
    Board afterThree = afterTwo;
    afterThree.playMoves("f3g1");
    // Indexed by the plies played into the cycle, in the form the history stores, with sideKey
    // flipped.
    const uint64_t cycleKeys[4] = {start.key ^ sideKey, afterOne.key ^ sideKey, afterTwo.key ^ sideKey,
                                   afterThree.key ^ sideKey};
    // The current position is the start position (1200 plies = 300 whole cycles).
    EXPECT_EQ(board.key, start.key);
    // One ply back is one place back in the cycle: back 0 gives index 0, back 1 gives 3, back 2
    // gives 2 and back 3 gives 1. The outer % 4 turns the 4 of each fourth step into 0. The loop
    // goes down to entry 1.
    for (int back = 0; back <= board.moveCounter - 1; ++back) {
        ASSERT_EQ(board.keyHistory[board.moveCounter - back], cycleKeys[(4 - back % 4) % 4]) << "back " << back;
    }

    // A search adding plies on top stays inside the history.
    Board deeper = board;
    EXPECT_EQ(deeper.playMoves("e2e4 e7e5"), 2);
    EXPECT_LE(deeper.moveCounter, MAX_GAME_COUNTER);
}

TEST(MoveListText, CounterNearTheLimitFromFenIsKeptInRange) {
    // The 768 belongs with MAX_GAME_COUNTER: after three moves the counter is expected two above
    // MAX_GAME_COUNTER - 256, so a change of that limit needs another number here.
    Board board = boardFromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 768");
    EXPECT_EQ(board.playMoves("g1f3 e8e7 f3g1"), 3);
    EXPECT_EQ(board.moveCounter, MAX_GAME_COUNTER - 256 + 2);
    EXPECT_EQ(board.keyHistory[board.moveCounter], board.key ^ sideKey);
    EXPECT_TRUE(invariantsHold(board));
}
