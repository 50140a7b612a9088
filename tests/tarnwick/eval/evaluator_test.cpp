#include "tarnwick/eval/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "board/board.h"
#include "tarnwick/eval/eval_tables.h"

namespace {

Board boardFromFen(const std::string& fen) {
    Board board;
    board.loadFromFen(fen);
    return board;
}

// A placement with the given number of men (kings first, then pawns) on the lowest squares.
std::string fenWithMen(int men) {
    std::string placement;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const int s = rank * 8 + file;
            if (s >= men) {
                ++gap;
                continue;
            }
            if (gap) placement += std::to_string(gap);
            gap = 0;
            placement += s == 0 ? 'K' : s == 1 ? 'k' : 'P';
        }
        if (gap) placement += std::to_string(gap);
        if (rank) placement += '/';
    }
    return placement + " w - - 0 1";
}

int32_t referenceBlend(int32_t opening, int32_t endgame, int32_t counter, GameStage stage) {
    if (stage == ENDGAME || counter > 59) return endgame;
    return static_cast<int32_t>(std::trunc(opening + static_cast<double>(endgame - opening) / (60.0 - counter)));
}

// Material and piece-square values of one side summed square by square with the plain blend.
int32_t referenceBlendedTerms(const Board& board, PieceColor side, GameStage stage) {
    int32_t sum = 0;
    for (Square s = A1; s <= H8; ++s) {
        const Piece p = board.squares[s];
        if (p == EMPTY || pieceColor[p] != side) continue;
        sum += referenceBlend(pieceValue[p], endgamePieceValue[p], board.moveCounter, stage);
        sum += referenceBlend(openingPieceSquare[p][s], endgamePieceSquare[p][s], board.moveCounter, stage);
    }
    return sum;
}

// The full score rebuilt from the single terms, with the endgame cut-off applied by hand.
int32_t scoreFromTerms(const Evaluator& e, const Board& board, bool expectLazy) {
    const PieceColor us = board.sideToMove;
    const PieceColor them = opponent(us);
    int32_t score = e.evalMaterial(board, us) - e.evalMaterial(board, them) + e.evalPieceSquare(board, us) -
                    e.evalPieceSquare(board, them) + e.evalKingAndPawns(board, us) -
                    e.evalKingAndPawns(board, them);
    if (!expectLazy)
        score += e.evalMobility(board, us) - e.evalMobility(board, them) + e.evalBishopPair(board, us) -
                 e.evalBishopPair(board, them);
    return score;
}

TEST(Evaluator, StartPositionIsBalancedTermByTerm) {
    const Board board;
    Evaluator e;
    EXPECT_EQ(e.evaluate(board), 0);
    EXPECT_EQ(e.gameStage, OPENING);
    for (PieceColor side : {WHITE, BLACK}) {
        // 8 x 100 + 2 x 317 + 2 x 325 + 2 x 520 + 975 + 10000 at counter 1.
        EXPECT_EQ(e.evalMaterial(board, side), 14099) << side;
        // Pawns 4 + 9 + 9 - 19 - 19 + 9 + 9 + 4, knights -80, bishops -20, queen -5, king 0.
        EXPECT_EQ(e.evalPieceSquare(board, side), -99) << side;
        // Both castling rights +5; every pawn shares its file with itself: 8 x -15.
        EXPECT_EQ(e.evalKingAndPawns(board, side), 5 - 120) << side;
        // Bishops 4, rooks 2 + 2, queen 5.
        EXPECT_EQ(e.evalMobility(board, side), 13) << side;
        EXPECT_EQ(e.evalBishopPair(board, side), 30) << side;
    }
    Board blackToMove = board;
    blackToMove.sideToMove = BLACK;
    EXPECT_EQ(e.evaluate(blackToMove), 0);
}

TEST(Evaluator, GameStageByCounterAndMen) {
    struct Case {
        int men;
        int32_t counter;
        GameStage stage;
    };
    const std::vector<Case> cases = {
        {28, 10, OPENING},  {27, 10, MIDDLEGAME}, {32, 16, OPENING},    {32, 17, MIDDLEGAME},
        {14, 25, ENDGAME},  {15, 25, MIDDLEGAME}, {2, 24, MIDDLEGAME},  {2, 1000, ENDGAME},
        {32, -5, OPENING},  {2, std::numeric_limits<int32_t>::min(), MIDDLEGAME},
        {14, std::numeric_limits<int32_t>::max(), ENDGAME},
    };
    Evaluator e;
    for (const Case& c : cases) {
        Board board = boardFromFen(fenWithMen(c.men));
        ASSERT_EQ(bitCount(board.occupancy()), c.men);
        board.moveCounter = c.counter;
        EXPECT_EQ(e.getGameStage(board), c.stage) << c.men << " men at " << c.counter;
        EXPECT_EQ(e.gameStage, OPENING) << "getGameStage must not store the stage";
        e.evaluate(board);
        EXPECT_EQ(e.gameStage, c.stage) << c.men << " men at " << c.counter;
        e.setGameStage(OPENING);
    }
}

TEST(Evaluator, MobilityOfTheRookExamples) {
    struct Case {
        const char* fen;
        int32_t white;
        int32_t black;
    };
    const std::vector<Case> cases = {
        // Seven squares along the first rank, seven up the a-file.
        {"7k/8/8/8/8/7K/8/R7 w - - 0 1", 14, 0},
        // The king on a8 is attacked (+1) and a7 next to it is attacked (+10).
        {"k7/8/8/8/8/7K/8/R7 w - - 0 1", 25, 0},
        // Own pieces block and still count as attacked squares; they earn no capture bonus.
        {"7k/8/8/8/P7/8/8/R3K3 w - - 0 1", 3 + 4, 0},
        // A black bishop on c1: the white king on b2 stops one diagonal and is attacked.
        {"7k/8/8/8/8/8/1K6/2b5 w - - 0 1", 0, 6 + 1},
        // A black rook on c3 next to the white king on b2: c2 and b3 are zone squares.
        {"7k/8/8/8/8/2r5/1K6/8 w - - 0 1", 0, 14 + 10 * 4},
    };
    Evaluator e;
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        EXPECT_EQ(e.evalMobility(board, WHITE), c.white) << c.fen;
        EXPECT_EQ(e.evalMobility(board, BLACK), c.black) << c.fen;
    }
}

TEST(Evaluator, MobilityWithoutAnEnemyKing) {
    struct Case {
        const char* fen;
        int32_t white;
    };
    const std::vector<Case> cases = {
        // No black king: nothing is added for a king zone.
        {"8/8/8/8/8/8/8/R3K3 w - - 0 1", 7 + 4},
        {"8/p7/8/8/8/8/8/R3K3 w - - 0 1", 6 + 4 + 1},
        // No kings at all.
        {"8/8/8/8/8/8/8/R7 w - - 0 1", 14},
        {"8/8/8/8/8/8/8/8 w - - 0 1", 0},
    };
    Evaluator e;
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        EXPECT_EQ(e.evalMobility(board, WHITE), c.white) << c.fen;
        EXPECT_EQ(e.evalMobility(board, BLACK), 0) << c.fen;
        Board blackToMove = board;
        blackToMove.sideToMove = BLACK;
        for (const Board* b : std::vector<const Board*>{&board, &blackToMove}) {
            const int32_t score = e.evaluate(*b);
            EXPECT_EQ(score, scoreFromTerms(e, *b, false)) << c.fen;
        }
    }
}

TEST(Evaluator, FurtherKingsJoinTheKingZone) {
    // The zone is around the lowest king (h1); the king on a6 counts as a zone square itself.
    const Board board = boardFromFen("8/8/k7/8/8/8/4K3/R6k w - - 0 1");
    Evaluator e;
    // a2..a6 and b1..h1, both black kings attacked, g1 and a6 in the zone.
    EXPECT_EQ(e.evalMobility(board, WHITE), 12 + 2 + 10 * 2);
}

TEST(Evaluator, PawnTermsOfOneWhitePawn) {
    struct Case {
        const char* fen;
        int32_t pawnPart;
    };
    // Endgame stage, so the castling part is 0 and the term is the pawns' alone.
    const std::vector<Case> cases = {
        // Centre +15, file -15, isolated -15, passed +20.
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 30", 5},
        // f4 lies in the mask (the square to the pawn's right), d4 does not.
        {"4k3/8/8/8/4Pp2/8/8/4K3 w - - 0 30", -15},
        {"4k3/8/8/8/3pP3/8/8/4K3 w - - 0 30", 5},
        {"4k3/4p3/8/8/4P3/8/8/4K3 w - - 0 30", -15},
        // f8 lies outside the white mask of e4.
        {"4kp2/8/8/8/4P3/8/8/4K3 w - - 0 30", 5},
        // d3 beside e4: neither is lonely; d3 (file -15, passed +20) adds 5.
        {"4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 30", 20 + 5},
        // d7 on a neighbour file but not next to e4: both still lonely (5 and -15 + -15 + 20).
        {"4k3/3P4/8/8/4P3/8/8/4K3 w - - 0 30", 5 - 10},
        // e5 next to e4 but on the same file: both lonely; e5 is also central.
        {"4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 30", 5 + 5},
    };
    Evaluator e;
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        e.evaluate(board);
        ASSERT_EQ(e.gameStage, ENDGAME) << c.fen;
        EXPECT_EQ(e.evalKingAndPawns(board, WHITE), c.pawnPart) << c.fen;
    }
}

TEST(Evaluator, PawnTermsOfBlackUseTheBlackMask) {
    Evaluator e;
    e.setGameStage(ENDGAME);
    // e5 black: d4 is in its mask (left of the rank below), f5 beside it is not.
    EXPECT_EQ(e.evalKingAndPawns(boardFromFen("4k3/8/8/4p3/3P4/8/8/4K3 w - - 0 30"), BLACK), 15 - 15 - 15);
    EXPECT_EQ(e.evalKingAndPawns(boardFromFen("4k3/8/8/4pP2/8/8/8/4K3 w - - 0 30"), BLACK), 15 - 15 - 15 + 20);
    EXPECT_EQ(e.evalKingAndPawns(boardFromFen("4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 30"), BLACK), 15 - 15 - 15);
}

TEST(Evaluator, CastlingPart) {
    struct Case {
        const char* fen;
        bool castled;
        int32_t part;
    };
    // No pawns on the board: the king-and-pawn term is the castling part.
    const std::vector<Case> cases = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", false, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, 0},
        {"r2qk2r/8/8/8/8/8/8/R3K2R w kq - 0 1", false, -30},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", false, -20},
        {"r2qk2r/8/8/8/8/8/8/R4RK1 w kq - 0 1", true, 30},
        {"r3k2r/8/8/8/8/8/8/R4RK1 w kq - 0 1", true, 20},
        // Having castled outweighs any rights still recorded.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, 20},
    };
    Evaluator e;
    for (const Case& c : cases) {
        Board board = boardFromFen(c.fen);
        board.hasCastled[WHITE] = c.castled;
        e.evaluate(board);
        ASSERT_NE(e.gameStage, ENDGAME) << c.fen;
        EXPECT_EQ(e.evalKingAndPawns(board, WHITE), c.part) << c.fen;
        e.setGameStage(ENDGAME);
        EXPECT_EQ(e.evalKingAndPawns(board, WHITE), 0) << c.fen;
    }
}

TEST(Evaluator, EndgameCutOffAtThreeHundred) {
    struct Case {
        const char* fen;
        int32_t material;  // white minus black
        bool lazy;
    };
    // Endgame values are all multiples of five, so 295 and 300 are the nearest reachable
    // differences on either side of the cut-off.
    const std::vector<Case> cases = {
        {"4k3/pp6/8/8/8/8/8/R3K3 w - - 0 30", 300, true},
        {"4k3/pp6/8/8/8/8/8/R3K3 b - - 0 30", 300, true},
        {"4k3/8/3b4/8/8/8/8/1N2KN2 w - - 0 30", 295, false},
        {"4k3/8/3b4/8/8/8/8/1N2KN2 b - - 0 30", 295, false},
        {"4k3/3b4/8/8/8/8/P7/B2BK3 b - - 0 30", 110 + 325, true},
    };
    Evaluator e;
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        const int32_t score = e.evaluate(board);
        ASSERT_EQ(e.gameStage, ENDGAME) << c.fen;
        EXPECT_EQ(e.evalMaterial(board, WHITE) - e.evalMaterial(board, BLACK), c.material) << c.fen;
        EXPECT_EQ(score, scoreFromTerms(e, board, c.lazy)) << c.fen;
        // The mobility and bishop-pair terms are not zero here, so the cut-off is visible.
        EXPECT_NE(scoreFromTerms(e, board, true), scoreFromTerms(e, board, false)) << c.fen;
    }
}

TEST(Evaluator, BishopPairNeedsBothSquareColours) {
    struct Case {
        const char* fen;
        int32_t white;
    };
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 30},
        {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/B7/B1B1K3 w - - 0 1", 30},
    };
    Evaluator e;
    for (const Case& c : cases) EXPECT_EQ(e.evalBishopPair(boardFromFen(c.fen), WHITE), c.white) << c.fen;
}

TEST(Evaluator, BlendedTermsMatchThePlainFormulaAtAnyCounter) {
    const std::vector<std::string> fens = {
        START_POSITION_FEN,
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 3 9",
        "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 40",
    };
    std::vector<int32_t> counters;
    for (int32_t c = -70; c <= 100; ++c) counters.push_back(c);
    for (int32_t c : {1023, 1000000, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                      -1000000})
        counters.push_back(c);
    Evaluator e;
    for (const std::string& fen : fens) {
        Board board = boardFromFen(fen);
        for (int32_t c : counters) {
            board.moveCounter = c;
            e.evaluate(board);
            for (PieceColor side : {WHITE, BLACK})
                ASSERT_EQ(e.evalMaterial(board, side) + e.evalPieceSquare(board, side),
                          referenceBlendedTerms(board, side, e.gameStage))
                    << fen << " at " << c;
        }
    }
}

TEST(Evaluator, EvaluateSumsTheTerms) {
    const std::vector<std::string> fens = {
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 3 9",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 40",
    };
    Evaluator e;
    for (const std::string& fen : fens) {
        const Board board = boardFromFen(fen);
        const int32_t score = e.evaluate(board);
        EXPECT_EQ(score, scoreFromTerms(e, board, false)) << fen;
    }
}

TEST(Evaluator, PieceValueFollowsCounterAndStoredStage) {
    Board board;
    Evaluator e;
    // The blended knight is worth 317 for most of the game, not the 318 of capture classes.
    EXPECT_EQ(e.getPieceValue(board, WHITE_KNIGHT), 317);
    EXPECT_EQ(e.getPieceValue(board, BLACK_KNIGHT), 317);
    EXPECT_EQ(pieceValue[WHITE_KNIGHT], 318);

    std::vector<int32_t> counters;
    for (int32_t c = -200; c <= 200; ++c) counters.push_back(c);
    for (int32_t c : {1023, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
        counters.push_back(c);
    for (GameStage stage : {OPENING, MIDDLEGAME, ENDGAME}) {
        e.setGameStage(stage);
        for (int32_t c : counters) {
            board.moveCounter = c;
            EXPECT_EQ(e.getPieceValue(board, EMPTY), 0) << c;
            for (Piece p = WHITE_PAWN; p < EMPTY; p = static_cast<Piece>(p + 1))
                ASSERT_EQ(e.getPieceValue(board, p), referenceBlend(pieceValue[p], endgamePieceValue[p], c, stage))
                    << p << " at " << c << " stage " << stage;
        }
    }

    // The stage stays that of the last evaluation, whatever board is asked about later.
    const Board endgame = boardFromFen("4k3/8/8/8/8/8/8/1N2K3 w - - 0 30");
    e.evaluate(endgame);
    ASSERT_EQ(e.gameStage, ENDGAME);
    Board early;
    EXPECT_EQ(e.getPieceValue(early, WHITE_KNIGHT), 310);
    e.evaluate(early);
    EXPECT_EQ(e.getPieceValue(early, WHITE_KNIGHT), 317);
}

TEST(Evaluator, OutOfRangeArgumentsScoreNothing) {
    const Board board;
    Evaluator e;
    EXPECT_EQ(e.getPieceValue(board, static_cast<Piece>(13)), 0);
    EXPECT_EQ(e.getPieceValue(board, static_cast<Piece>(-1)), 0);
    EXPECT_EQ(e.evalMobility(board, COLOR_NONE), 0);
    EXPECT_EQ(e.evalMaterial(board, COLOR_NONE), 0);
    EXPECT_EQ(e.evalKingAndPawns(board, COLOR_NONE), 0);
}

// Positions rich in sliders (large mobility swings), one without any, a lazy endgame and crowded
// set-ups, each with both sides to move.
const std::vector<std::string> windowFens = {
    START_POSITION_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "4k3/8/8/3Q4/8/8/8/4K3 b - - 0 1",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 40",
    "8/5k2/3p4/1p1Pp3/pP2Pp2/P4P1K/6R1/8 b - - 0 50",
    "QQQQQQQQ/QQQQQQQQ/8/8/8/8/qqqqqqqq/k6K w - - 0 1",
    "4k3/8/8/8/8/8/8/1B2KBBR w - - 0 1",
    "k7/8/8/8/8/8/8/1B2KK1R b - - 0 1",
    // Lone sliders in the open, each attacking as many squares as it can.
    "7k/8/8/3B4/8/8/8/K7 w - - 0 1",
    "7k/8/8/3R4/8/8/8/K7 w - - 0 1",
    "7k/8/8/3Q4/8/8/8/K7 w - - 0 1",
    "7k/8/8/3q4/8/8/8/K7 w - - 0 1",
};

TEST(Evaluator, WindowedEvaluationIsExactInsideAndABoundOutside) {
    Evaluator full;
    Evaluator windowed;
    for (const std::string& fen : windowFens) {
        for (const char* side : {" w ", " b "}) {
            std::string text = fen;
            text.replace(text.find(fen.find(" w ") != std::string::npos ? " w " : " b "), 3, side);
            const Board board = boardFromFen(text);
            const int32_t e = full.evaluate(board);
            for (int32_t alpha = e - 400; alpha <= e + 400; ++alpha) {
                for (int32_t width : {1, 2, 30, 301}) {
                    const int32_t beta = alpha + width;
                    const int32_t r = windowed.evaluateInWindow(board, alpha, beta);
                    ASSERT_EQ(windowed.gameStage, full.gameStage) << text;
                    if (e > alpha && e < beta) {
                        ASSERT_EQ(r, e) << text << " window " << alpha << " " << beta;
                    } else if (e >= beta) {
                        ASSERT_GE(r, beta) << text << " window " << alpha << " " << beta;
                        ASSERT_LE(r, e) << text;
                    } else {
                        ASSERT_LE(r, alpha) << text << " window " << alpha << " " << beta;
                        ASSERT_GE(r, e) << text;
                    }
                }
            }
        }
    }
}

TEST(Evaluator, WindowedEvaluationTellsApartPositionsThatShareASlot) {
    // Changing only the counter, the castling state or the side leaves the key (and so the
    // slot) as it was; each variant must still get its own score.
    Evaluator windowed;
    const Board original = boardFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    std::vector<Board> variants;
    for (int32_t counter : {1, 2, 30, 70}) {
        Board b = original;
        b.moveCounter = counter;
        variants.push_back(b);
    }
    for (int which = 0; which < 4; ++which) {
        Board b = original;
        if (which == 0) b.hasCastled[WHITE] = true;
        if (which == 1) b.hasCastled[BLACK] = true;
        if (which == 2) b.castleRights[WHITE] = KING_SIDE_CASTLE;
        if (which == 3) b.castleRights[BLACK] = NO_CASTLE;
        variants.push_back(b);
    }
    Board otherSide = original;
    otherSide.sideToMove = BLACK;
    variants.push_back(otherSide);
    for (int round = 0; round < 3; ++round) {
        for (const Board& b : variants) {
            Evaluator fresh;
            const int32_t e = fresh.evaluate(b);
            ASSERT_EQ(windowed.evaluateInWindow(b, -20000, 20000), e) << round;
            ASSERT_EQ(windowed.gameStage, fresh.gameStage);
        }
    }
}

TEST(Evaluator, PawnTermsFollowThePawnsThroughTheCache) {
    // The same evaluator meets many pawn sets in turn, some of them twice: each score must be
    // that of a fresh evaluator, also when two sets share a cache slot.
    const std::vector<std::string> fens = {
        START_POSITION_FEN,
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
        "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 40",
        "4k3/P7/8/8/8/8/7p/4K3 w - - 0 1",
    };
    Evaluator reused;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& fen : fens) {
            Board board = boardFromFen(fen);
            // The same pawns at other counters: their blended values must follow the counter.
            for (int32_t counter : {-5, 0, 1, 30, 1, 59, 60, 100, 30}) {
                board.moveCounter = counter;
                Evaluator fresh;
                ASSERT_EQ(reused.evaluate(board), fresh.evaluate(board)) << fen << " at " << counter;
            }
            board = boardFromFen(fen);
            Evaluator fresh;
            EXPECT_EQ(reused.evaluate(board), fresh.evaluate(board)) << fen;
            for (PieceColor side : {WHITE, BLACK})
                EXPECT_EQ(reused.evalKingAndPawns(board, side), fresh.evalKingAndPawns(board, side)) << fen;
        }
    }
    // Every pawn set of one side with a single pawn, against every set of the other: thousands
    // of sets through a few thousand slots.
    const Board empty = boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (Square w = A2; w <= H7; ++w) {
        for (Square b = A2; b <= H7; ++b) {
            Board board = empty;
            board.pieces[WHITE_PAWN] = squareToBitboard[w];
            board.pieces[BLACK_PAWN] = b == w ? 0 : squareToBitboard[b];
            Evaluator fresh;
            ASSERT_EQ(reused.evaluate(board), fresh.evaluate(board)) << w << " " << b;
        }
    }
}

}  // namespace
