/*
 * Checks both forms of scoreMoves, the full one with special moves and history and the short one
 * without them. A test fills the iterator's list, scores it and compares the records in place, so
 * the expected lists show the values as well as the descending order that scoring leaves behind. A
 * capture of a piece on the destination square is worth the mover's value minus the captured
 * piece's value plus a bonus; other moves build on NO_SCORE, which is -32000. The last test walks
 * generated moves through next().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "board/board.h"
#include "tarnwick/eval/evaluator.h"
#include "board/move_list.h"
#include "tarnwick/ordering/move_ordering.h"

namespace {

Move makeMove(Square from, Square to, int32_t type, Piece promotion = EMPTY) {
    return Move{from, to, promotion, NO_SCORE, type};
}

// Leaves out the promotion piece, so two promotions on the same squares need a separate check.
struct Expected {
    Square from;
    Square to;
    int32_t score;
    int32_t type;
};

// A position in which every kind of move can be written down:
// b7a8q takes a rook while promoting, e4d5 is a pawn taking a queen, b3a4 a bishop taking a
// bishop, g7g8q a promotion push, d1d2 the queen taking a pawn, f5g6 an en-passant capture.
class MoveScoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        board.loadFromFen("r3k3/1P4P1/8/3q1Pp1/b3P3/1B6/P2p3P/1N1QK1N1 w - g6 0 1");
        // The array has no initial value, and quiet moves add their history entry to the score, so
        // leftovers would change the expected numbers.
        std::memset(history, 0, sizeof(history));
        noMove = EMPTY_MOVE;
        unfilledKiller = Move{0, 0, 0, 0, 0};
    }

    void fill(const std::vector<Move>& moves) {
        for (const Move& m : moves) iterator.list->moves[iterator.list->size++] = m;
        // A non-zero index lets expectList see that scoring rewinds it to 0.
        iterator.list->index = 3;
    }

    void expectList(const std::vector<Expected>& expected) {
        // The loop indexes both lists, so a size mismatch must stop here. ASSERT leaves this
        // helper, not the calling test.
        ASSERT_EQ(iterator.list->size, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Move& m = iterator.list->moves[i];
            EXPECT_EQ(m.from, expected[i].from) << "entry " << i;
            EXPECT_EQ(m.to, expected[i].to) << "entry " << i;
            EXPECT_EQ(m.score, expected[i].score) << "entry " << i;
            EXPECT_EQ(m.type, expected[i].type) << "entry " << i;
        }
        EXPECT_EQ(iterator.list->index, 0u);
    }

    Board board;
    Evaluator evaluator;
    MoveIterator iterator;
    int32_t history[13][64];
    Move noMove;
    Move unfilledKiller;
};

TEST_F(MoveScoringTest, InteriorNodeOrdersEveryKindOfMove) {
    fill({
        makeMove(F5, G6, BAD_CAPTURE),  // en passant: the destination is empty
        makeMove(E1, F1, NON_CAPTURE),
        makeMove(D1, D2, BAD_CAPTURE),
        makeMove(H2, H3, NON_CAPTURE),
        makeMove(A2, A3, NON_CAPTURE),
        makeMove(G7, G8, PROMOTION, WHITE_QUEEN),
        makeMove(B1, C3, NON_CAPTURE),
        makeMove(B3, A4, EQUAL_CAPTURE),
        makeMove(E4, D5, GOOD_CAPTURE),
        makeMove(G1, F3, NON_CAPTURE),
        makeMove(B7, A8, PROMOTION_CAPTURE, WHITE_QUEEN),
    });
    const Move iid = makeMove(G1, F3, NON_CAPTURE);
    const Move hash = makeMove(B1, C3, NON_CAPTURE);
    const Move killer1 = makeMove(A2, A3, NON_CAPTURE);
    const Move killer2 = makeMove(H2, H3, NON_CAPTURE);
    // The IID move gets -32000 + 90000 = 58000, which falls between the promotion capture at 69580
    // and the pawn's capture of the queen at 54125. Matched moves also have their type rewritten,
    // for example to IID_MOVE.
    scoreMoves(iterator, board, evaluator, 3, iid, hash, killer1, killer2, history);
    expectList({
        {B7, A8, 100 - 520 + 70000, PROMOTION_CAPTURE},
        {G1, F3, NO_SCORE + 90000, IID_MOVE},
        {E4, D5, 100 - 975 + 55000, GOOD_CAPTURE},
        {B3, A4, 50000, EQUAL_CAPTURE},
        {B1, C3, NO_SCORE + 80000, HASH_MOVE},
        {G7, G8, NO_SCORE + 60000, PROMOTION},
        {A2, A3, NO_SCORE + 45000, KILLER1},
        {H2, H3, NO_SCORE + 40000, KILLER2},
        {D1, D2, 975 - 100 - 9000, BAD_CAPTURE},
        {E1, F1, NO_SCORE + 5000, NON_CAPTURE},
        {F5, G6, NO_SCORE - 9000, BAD_CAPTURE},
    });
}

TEST_F(MoveScoringTest, RootCapturesKeepTheGeneratorScoreUnderneath) {
    fill({makeMove(E4, D5, GOOD_CAPTURE), makeMove(D1, D2, BAD_CAPTURE), makeMove(A2, A3, NON_CAPTURE)});
    // With 0 as the fourth argument a capture's value is added to the score already there: e4d5
    // becomes 100 - 975 - 32000 + 55000 = 22125 instead of 54125. The bad capture d1d2 ends at
    // -40125 and so drops behind the quiet a2a3 at -27000.
    scoreMoves(iterator, board, evaluator, 0, noMove, noMove, unfilledKiller, unfilledKiller, history);
    expectList({
        {E4, D5, 100 - 975 + NO_SCORE + 55000, GOOD_CAPTURE},
        {A2, A3, NO_SCORE + 5000, NON_CAPTURE},
        {D1, D2, 975 - 100 + NO_SCORE - 9000, BAD_CAPTURE},
    });
}

TEST_F(MoveScoringTest, FirstMatchingSpecialMoveWins) {
    // A quiet move that is both the IID move and the first killer gets the IID bonus only; a
    // capture equal to the hash move keeps its capture value but loses its type bonus.
    fill({makeMove(A2, A3, NON_CAPTURE), makeMove(E4, D5, GOOD_CAPTURE)});
    const Move quiet = makeMove(A2, A3, KILLER2);
    const Move capture = makeMove(E4, D5, NON_CAPTURE);
    // Both moves are passed twice, with types that differ from those in the list, so a match
    // cannot depend on type. Adding both bonuses would put a2a3 at 103000 instead of 58000.
    scoreMoves(iterator, board, evaluator, 5, quiet, capture, quiet, capture, history);
    expectList({
        {E4, D5, 100 - 975 + 80000, HASH_MOVE},
        {A2, A3, NO_SCORE + 90000, IID_MOVE},
    });
}

TEST_F(MoveScoringTest, SpecialMovesMatchOnSquaresAndPromotion) {
    fill({makeMove(G7, G8, PROMOTION, WHITE_QUEEN), makeMove(G7, G8, PROMOTION, WHITE_KNIGHT)});
    // Both listed moves share their squares, so the promotion piece decides the match: the knight
    // gets the killer bonus and 13000, the queen keeps the promotion bonus and 28000.
    const Move knightPromotion = makeMove(G7, G8, PROMOTION, WHITE_KNIGHT);
    scoreMoves(iterator, board, evaluator, 2, noMove, noMove, knightPromotion, unfilledKiller, history);
    expectList({
        {G7, G8, NO_SCORE + 60000, PROMOTION},
        {G7, G8, NO_SCORE + 45000, KILLER1},
    });
    EXPECT_EQ(iterator.list->moves[1].promotionPiece, WHITE_KNIGHT);
}

TEST_F(MoveScoringTest, HistoryRowIsThePieceTypeOfTheMover) {
    Board blackToMove;
    blackToMove.loadFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    history[KNIGHT][F6] = 700;
    history[BLACK_KNIGHT][F6] = -100000;  // a row by piece code would read this
    history[PAWN][E5] = 300;
    history[KNIGHT][H6] = 0;
    fill({makeMove(G8, H6, NON_CAPTURE), makeMove(E7, E5, NON_CAPTURE), makeMove(G8, F6, NON_CAPTURE)});
    // g8f6 gets -32000 + 5000 + 700 = -26300 from the KNIGHT row although a black knight moves.
    // The list is filled in the reverse of the expected order, so the sort must act too.
    scoreMoves(iterator, blackToMove, evaluator, 1, noMove, noMove, unfilledKiller, unfilledKiller, history);
    expectList({
        {G8, F6, NO_SCORE + 5000 + 700, NON_CAPTURE},
        {E7, E5, NO_SCORE + 5000 + 300, NON_CAPTURE},
        {G8, H6, NO_SCORE + 5000, NON_CAPTURE},
    });
}

TEST_F(MoveScoringTest, HugeHistoryDoesNotWrap) {
    history[KING][F1] = std::numeric_limits<int32_t>::max();
    history[QUEEN][E2] = std::numeric_limits<int32_t>::min();
    fill({makeMove(D1, E2, NON_CAPTURE), makeMove(E1, F1, NON_CAPTURE)});
    // The first sum fits in 32 bits. The second, -2147483648 - 27000, does not, and the score must
    // stay at the minimum instead of wrapping round to a large positive value that would sort
    // first.
    scoreMoves(iterator, board, evaluator, 1, noMove, noMove, unfilledKiller, unfilledKiller, history);
    expectList({
        {E1, F1, std::numeric_limits<int32_t>::max() + (NO_SCORE + 5000), NON_CAPTURE},
        {D1, E2, std::numeric_limits<int32_t>::min(), NON_CAPTURE},
    });
}

TEST_F(MoveScoringTest, CaptureValuesUseTheStoredStage) {
    fill({makeMove(E4, D5, GOOD_CAPTURE), makeMove(B3, A4, EQUAL_CAPTURE)});
    // The pawn now counts 110 instead of 100 on the same board, so the value follows the stage
    // held by the evaluator. In b3a4 the two bishops cancel out.
    evaluator.setGameStage(ENDGAME);
    scoreMoves(iterator, board, evaluator, 1, noMove, noMove, unfilledKiller, unfilledKiller, history);
    expectList({
        {E4, D5, 110 - 975 + 55000, GOOD_CAPTURE},
        {B3, A4, 50000, EQUAL_CAPTURE},
    });
}

TEST_F(MoveScoringTest, QuiescenceScoresCapturesOnly) {
    fill({
        makeMove(F5, G6, BAD_CAPTURE),
        makeMove(D1, D2, BAD_CAPTURE),
        makeMove(G7, G8, PROMOTION, WHITE_QUEEN),
        makeMove(B3, A4, EQUAL_CAPTURE),
        makeMove(E4, D5, GOOD_CAPTURE),
        makeMove(B7, A8, PROMOTION_CAPTURE, WHITE_KNIGHT),
    });
    // A capture's earlier score is replaced, not added to.
    iterator.list->moves[4].score = 777;
    // The short form gives a promotion without capture no bonus: g7g8 keeps -32000 and still
    // precedes the en-passant capture at -41000. For b7a8 the mover counts as a pawn, 100 - 520,
    // whatever it promotes to.
    scoreMoves(iterator, board, evaluator);
    expectList({
        {B7, A8, 100 - 520 + 70000, PROMOTION_CAPTURE},
        {E4, D5, 100 - 975 + 55000, GOOD_CAPTURE},
        {B3, A4, 50000, EQUAL_CAPTURE},
        {D1, D2, 975 - 100 - 9000, BAD_CAPTURE},
        {G7, G8, NO_SCORE, PROMOTION},
        {F5, G6, NO_SCORE - 9000, BAD_CAPTURE},
    });
}

TEST_F(MoveScoringTest, EmptyListIsLeftEmpty) {
    scoreMoves(iterator, board, evaluator, 1, noMove, noMove, unfilledKiller, unfilledKiller, history);
    EXPECT_EQ(iterator.list->size, 0u);
    scoreMoves(iterator, board, evaluator);
    EXPECT_EQ(iterator.list->size, 0u);
    EXPECT_EQ(iterator.next(), nullptr);
}

TEST_F(MoveScoringTest, GeneratedMovesWalkInScoreOrder) {
    // After 1. e4 d5 White can take on d5 with the pawn; every quiet move ties at -27000 and
    // keeps generation order behind it.
    Board position;
    position.loadFromFen("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
    MoveIterator moves;
    position.generateCaptures(moves, WHITE);
    // Both generators append to the same list, so the size read between them marks where the quiet
    // moves begin.
    const uint64_t captures = moves.list->size;
    position.generateNonCaptures(moves, WHITE);
    ASSERT_EQ(captures, 1u);
    std::vector<std::string> quietOrder;
    // The names are saved before scoring because the sort rearranges the records.
    for (uint64_t i = captures; i < moves.list->size; ++i) quietOrder.push_back(moveToString(moves.list->moves[i]));

    scoreMoves(moves, position, evaluator, 1, noMove, noMove, unfilledKiller, unfilledKiller, history);
    const Move* first = moves.next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(moveToString(*first), "e4d5");
    EXPECT_EQ(first->score, 100 - 100 + 50000);
    for (const std::string& expected : quietOrder) {
        const Move* m = moves.next();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(moveToString(*m), expected);
        EXPECT_EQ(m->score, NO_SCORE + 5000);
    }
    EXPECT_EQ(moves.next(), nullptr);
}

}  // namespace
