/*
 * Checks which moves the board generates, in what order and with what type, and whether its attack
 * tests are right. Several lists are compared as text in exact order, so a reordered generator
 * fails even when no move is missing. Sliding attacks and check tests are instead held against
 * slow walks over the squares, the first on pseudo-random occupancies and the second along trees
 * of moves. Generated moves may leave the own king attacked; isAttacked or kingAttackedAfter finds
 * this out once doMove has played them.
 */
#include <algorithm>
#include <bit>
#include <vector>

#include "board_test_util.h"

namespace {

using board_test::boardFromFen;
using board_test::captureMoves;
using board_test::joined;
using board_test::moveTexts;
using board_test::quietMoves;

Bitboard bits(std::initializer_list<Square> squares) {
    Bitboard b = 0;
    for (Square s : squares) b |= squareToBitboard[s];
    return b;
}

// Compares the whole text, so a promotion is found only with its letter, as in e7e8q.
bool hasMove(const std::vector<Move>& moves, const std::string& text) {
    return std::any_of(moves.begin(), moves.end(), [&](const Move& m) { return moveToString(m) == text; });
}

}  // namespace

// Pins down the order: pawns before knights, by starting square and then by destination. The side
// is a parameter of its own, so Black's moves can be asked for while White is to move.
TEST(MoveGeneration, StartPositionOrder) {
    const Board board;
    EXPECT_TRUE(captureMoves(board, WHITE).empty());
    const std::vector<Move> quiet = quietMoves(board, WHITE);
    EXPECT_EQ(joined(moveTexts(quiet)),
              "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 "
              "b1a3 b1c3 g1f3 g1h3");
    for (const Move& m : quiet) {
        EXPECT_EQ(m.type, NON_CAPTURE);
        EXPECT_EQ(m.score, NO_SCORE);
        EXPECT_EQ(m.promotionPiece, EMPTY);
    }
    // Destinations run in ascending square order, so Black's double step comes first.
    EXPECT_EQ(joined(moveTexts(quietMoves(board, BLACK))),
              "a7a5 a7a6 b7b5 b7b6 c7c5 c7c6 d7d5 d7d6 e7e5 e7e6 f7f5 f7f6 g7g5 g7g6 h7h5 h7h6 "
              "b8a6 b8c6 g8f6 g8h6");
}

// The occupancy has no colours, so the first blocker on a line is always part of the attacks;
// leaving out own pieces is up to the caller. From a1 with a4 occupied the file gives a2, a3 and
// a4. The slider's own square may be in the occupancy without any effect.
TEST(MoveGeneration, SlidingAttacksStopAtTheNearestBlockers) {
    const Board board;
    EXPECT_EQ(board.getRookAttacks(A1, bits({A1, A4})), bits({A2, A3, A4, B1, C1, D1, E1, F1, G1, H1}));
    EXPECT_EQ(board.getRookAttacks(D4, bits({D4, D6, B4, D1})),
              bits({D5, D6, D3, D2, D1, C4, B4, E4, F4, G4, H4}));
    EXPECT_EQ(board.getBishopAttacks(C1, 0), bits({B2, A3, D2, E3, F4, G5, H6}));
    EXPECT_EQ(board.getBishopAttacks(H8, 0), bits({G7, F6, E5, D4, C3, B2, A1}));
    EXPECT_EQ(board.getBishopAttacks(E4, bits({F5, C2, G2})), bits({F5, D5, C6, B7, A8, D3, C2, F3, G2}));
    EXPECT_EQ(board.getRookAttacks(H8, ~Bitboard(0)), bits({G8, H7}));
    // The board's own occupancy: a queen on d1 of the start position sees only its neighbours.
    EXPECT_EQ(board.getQueenAttacks(D1), bits({C1, E1, C2, D2, E2}));
}

// Attacks of a slider found by walking each direction square by square until the first piece.
static Bitboard walkedAttacks(Square square, Bitboard occupied, const int (*steps)[2]) {
    Bitboard attacks = 0;
    for (int d = 0; d < 4; ++d) {
        // Starts one step away, so the slider's own square neither counts nor blocks. File and
        // rank are checked apart, because the square number alone would run over the edge: one
        // step right of h4 is 31 + 1 = 32, which is a5.
        for (int f = square % 8 + steps[d][0], r = square / 8 + steps[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += steps[d][0], r += steps[d][1]) {
            attacks |= squareToBitboard[r * 8 + f];
            // Tested after the square has been added, so the blocker itself is attacked.
            if (occupied & squareToBitboard[r * 8 + f]) break;
        }
    }
    return attacks;
}

TEST(MoveGeneration, SlidingAttacksMatchARayWalkOnRandomBoards) {
    static const int diagonalSteps[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    static const int straightSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const Board board;
    // Sparse, even and dense boards, the slider's own square set or not: the table schemes
    // must ignore the square itself, the line's ends and every square off its lines.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    // Each call moves the captured state on and returns it. The start value is fixed, so a failing
    // round comes back on every run; it must not be 0, since shifts and XORs would then give 0 for
    // ever.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 3000; ++round) {
        Bitboard occupied = next();
        // A random word has about 32 of its 64 bits set, and each further word ANDed in halves
        // that, so the three kinds of round hold about 32, 16 and 8 pieces.
        if (round % 3 == 1) occupied &= next();
        if (round % 3 == 2) occupied &= next() & next();
        if (round == 0) occupied = 0;
        if (round == 1) occupied = ~Bitboard(0);
        for (Square s = 0; s < 64; ++s) {
            // Odd rounds put the slider's own square into the occupancy and even rounds take it
            // out. The density changes in steps of three, so each density meets both cases.
            const Bitboard occ = round % 2 ? occupied | squareToBitboard[s] : occupied & ~squareToBitboard[s];
            ASSERT_EQ(board.getBishopAttacks(s, occ), walkedAttacks(s, occ, diagonalSteps))
                << "bishop on " << s << " occupancy " << std::hex << occ;
            ASSERT_EQ(board.getRookAttacks(s, occ), walkedAttacks(s, occ, straightSteps))
                << "rook on " << s << " occupancy " << std::hex << occ;
        }
    }
}

TEST(BitOperations, CountScansAndSquareWalkAgreeWithTheStandardLibrary) {
    uint64_t state = 0x2545F4914F6CDD1DULL;
    for (int round = 0; round < 20000; ++round) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Full words, sparse words and single halves, where a split count could go wrong.
        Bitboard b = state;
        // The shifted word has its top 23 bits clear, and ANDing two words keeps about a quarter
        // of the remaining 41, so about 10 bits are left.
        if (round % 4 == 1) b &= state >> 23;
        if (round % 4 == 2) b &= 0xFFFFFFFFULL;
        if (round % 4 == 3) b &= 0xFFFFFFFF00000000ULL;
        if (round == 0) b = ~Bitboard(0);
        if (round == 1) b = 0;
        ASSERT_EQ(bitCount(b), std::popcount(b)) << std::hex << b;
        std::vector<Square> visited;
        // The order of the visits is checked as well as the squares: lowest first.
        forEachSquare(b, [&](Square s) { visited.push_back(s); });
        std::vector<Square> expected;
        for (Square s = 0; s < 64; ++s) {
            if (b & squareToBitboard[s]) expected.push_back(s);
        }
        ASSERT_EQ(visited, expected) << std::hex << b;
        // For an empty word countr_zero gives 64 and 63 - countl_zero gives -1, so the scans are
        // compared only when a bit is set. The forward scan of 0 is checked after the loop and has
        // to give NO_SQUARE.
        if (b != 0) {
            ASSERT_EQ(bitScanForward(b), std::countr_zero(b));
            ASSERT_EQ(bitScanReverse(b), 63 - std::countl_zero(b));
        }
    }
    EXPECT_EQ(bitScanForward(0), NO_SQUARE);
}

TEST(MoveGeneration, PromotionsComeInQueenRookBishopKnightOrder) {
    const Board board = boardFromFen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    const std::vector<Move> captures = captureMoves(board, WHITE);
    EXPECT_EQ(joined(moveTexts(captures)), "e7d8q e7d8r e7d8b e7d8n");
    for (const Move& m : captures) EXPECT_EQ(m.type, PROMOTION_CAPTURE);
    const std::vector<Move> quiet = quietMoves(board, WHITE);
    // Guards the range of four below; the king's moves come after the promotions and are not
    // looked at.
    ASSERT_GE(quiet.size(), 4u);
    EXPECT_EQ(joined(moveTexts({quiet.begin(), quiet.begin() + 4})), "e7e8q e7e8r e7e8b e7e8n");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quiet[i].type, PROMOTION);
    EXPECT_EQ(quiet[0].promotionPiece, WHITE_QUEEN);
    EXPECT_EQ(quiet[3].promotionPiece, WHITE_KNIGHT);

    const Board black = boardFromFen("k7/8/8/8/8/8/1p6/R6K b - - 0 1");
    const std::vector<Move> blackCaptures = captureMoves(black, BLACK);
    ASSERT_EQ(blackCaptures.size(), 4u);
    EXPECT_EQ(blackCaptures[0].promotionPiece, BLACK_QUEEN);
    EXPECT_EQ(blackCaptures[1].promotionPiece, BLACK_ROOK);
    EXPECT_EQ(blackCaptures[2].promotionPiece, BLACK_BISHOP);
    EXPECT_EQ(blackCaptures[3].promotionPiece, BLACK_KNIGHT);
}

TEST(MoveGeneration, CapturesAreClassifiedByValue) {
    const Board board = boardFromFen("4k3/8/8/3n1p2/4P3/2b5/3Q4/4K3 w - - 0 1");
    const std::vector<Move> captures = captureMoves(board, WHITE);
    auto typeOf = [&](const std::string& text) {
        for (const Move& m : captures) {
            if (moveToString(m) == text) return m.type;
        }
        return -1;
    };
    EXPECT_EQ(typeOf("e4d5"), GOOD_CAPTURE);   // pawn takes knight
    EXPECT_EQ(typeOf("e4f5"), EQUAL_CAPTURE);  // pawn takes pawn
    EXPECT_EQ(typeOf("d2c3"), BAD_CAPTURE);    // queen takes bishop
    EXPECT_EQ(joined(moveTexts(captures)), "e4d5 e4f5 d2c3 d2d5");

    const Board kingTakes = boardFromFen("4k3/8/8/8/8/8/3q4/4K3 w - - 0 1");
    const std::vector<Move> kingCaptures = captureMoves(kingTakes, WHITE);
    ASSERT_EQ(kingCaptures.size(), 1u);
    // The queen on d2 is unprotected, and taking it is still a BAD_CAPTURE, because the king
    // counts as the dearer piece. The type compares the two pieces and says nothing about
    // defenders.
    EXPECT_EQ(kingCaptures[0].type, BAD_CAPTURE);
}

TEST(MoveGeneration, EnPassantCaptureIsABadCapture) {
    Board board = boardFromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    board.playMoves("e2e4");
    ASSERT_EQ(board.enPassant, E4);
    const std::vector<Move> captures = captureMoves(board, BLACK);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(moveToString(captures[0]), "d4e3");
    // Pawn takes pawn is an EQUAL_CAPTURE elsewhere, so code that selects captures by type meets
    // en passant in another group.
    EXPECT_EQ(captures[0].type, BAD_CAPTURE);
}

TEST(MoveGeneration, BlockedPawnPushes) {
    const Board blocked = boardFromFen("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
    EXPECT_FALSE(hasMove(quietMoves(blocked, WHITE), "e2e3"));
    EXPECT_FALSE(hasMove(quietMoves(blocked, WHITE), "e2e4"));
    // A piece on e4 stops the double step alone, while one on e3 stops both, since the pawn has to
    // pass over that square.
    const Board farBlocked = boardFromFen("4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1");
    EXPECT_TRUE(hasMove(quietMoves(farBlocked, WHITE), "e2e3"));
    EXPECT_FALSE(hasMove(quietMoves(farBlocked, WHITE), "e2e4"));
    const Board directly = boardFromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(joined(moveTexts(quietMoves(directly, WHITE))), "e2e3 e2e4 e1d1 e1f1 e1d2 e1f2");
}

// The king's square, the one it crosses and the one it lands on must be free of attack, while
// those between king and rook need only be empty. So a pawn on a2 that hits b1 leaves queen-side
// castling allowed, yet a knight on b1 blocks it. A black pawn on h2 hits g1 and stops the king
// side only.
TEST(MoveGeneration, CastlingIsRefusedWhenThePathIsAttackedOrBlocked) {
    struct Case {
        const char* fen;
        bool kingSide;
        bool queenSide;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true, "free"},
        {"4k3/8/8/8/8/4n3/8/R3K2R w KQ - 0 1", false, false, "knight e3 hits f1 and d1"},
        {"4k3/8/8/8/8/8/7n/R3K2R w KQ - 0 1", false, true, "knight h2 hits f1"},
        {"4k3/8/8/8/8/8/5p2/R3K2R w KQ - 0 1", false, false, "pawn f2 gives check"},
        {"4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", false, true, "pawn h2 hits g1"},
        {"4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", false, false, "pawn e2 hits f1 and d1"},
        {"4k3/8/8/8/8/8/6p1/R3K2R w KQ - 0 1", false, true, "pawn g2 hits f1"},
        {"4k3/8/8/8/8/8/2n5/R3K2R w KQ - 0 1", false, false, "knight c2 gives check"},
        {"4k3/8/8/8/8/8/p7/R3K2R w KQ - 0 1", true, true, "pawn a2 hits b1 only"},
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true, "g1 taken"},
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false, "b1 taken"},
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", true, false, "only the king-side right"},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false, "no rights"},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", false, false, "in check"},
        {"4k3/8/8/8/8/8/4P3/R3K2R w KQ - 0 1", true, true, "own pawn in front attacks nothing"},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true, "black free"},
        {"r3k2r/8/8/8/8/8/5P2/4K3 b kq - 0 1", true, true, "white pawn f2 is far away"},
        {"r3k2r/5P2/8/8/8/8/8/4K3 b kq - 0 1", false, false, "white pawn f7 gives check"},
        {"r3k2r/4P3/8/8/8/8/8/4K3 b kq - 0 1", false, false, "white pawn e7 hits f8 and d8"},
        {"r3k2r/2P5/8/8/8/8/8/4K3 b kq - 0 1", true, false, "white pawn c7 hits d8"},
        {"r3k2r/P7/8/8/8/8/8/4K3 b kq - 0 1", true, true, "white pawn a7 hits b8 only"},
        {"r3k2r/8/8/8/8/8/8/5RK1 b kq - 0 1", false, true, "rook f1 hits f8"},
        {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", true, true, "rook b1 hits b8 only"},
    };
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        const PieceColor side = board.sideToMove;
        const bool kingSide = c.kingSide;
        const bool queenSide = c.queenSide;
        // canCastle and the generated list have to agree; in the list castling is a quiet king
        // move of two files.
        EXPECT_EQ(board.canCastle(side, KING_SIDE_CASTLE), kingSide) << c.fen << " (" << c.why << ")";
        EXPECT_EQ(board.canCastle(side, QUEEN_SIDE_CASTLE), queenSide) << c.fen << " (" << c.why << ")";
        const std::vector<Move> quiet = quietMoves(board, side);
        EXPECT_EQ(hasMove(quiet, side == WHITE ? "e1g1" : "e8g8"), kingSide) << c.fen;
        EXPECT_EQ(hasMove(quiet, side == WHITE ? "e1c1" : "e8c8"), queenSide) << c.fen;
    }
}

TEST(MoveGeneration, CastlingMovesComeLastKingSideFirst) {
    const Board board = boardFromFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    const std::vector<std::string> texts = moveTexts(quietMoves(board, WHITE));
    // Without this, size() - 2 would wrap round for a shorter list.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "e1g1");
    EXPECT_EQ(texts.back(), "e1c1");
}

TEST(MoveGeneration, AttackTestOnTheLowestPieceOfTheType) {
    const Board board = boardFromFen("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
    EXPECT_TRUE(board.isAttacked(WHITE, KING));
    EXPECT_FALSE(board.isAttacked(BLACK, KING));
    EXPECT_FALSE(board.isAttacked(WHITE, QUEEN));  // White has no queen
    // Knights on b1 and g1: only the lowest, b1, is asked about, and only g1 is attacked.
    const Board knights = boardFromFen("4k3/8/8/8/8/8/7b/1N2K1N1 w - - 0 1");
    EXPECT_FALSE(knights.isAttacked(WHITE, KNIGHT));
    // Pawns attack one rank ahead to either side: from d7 a white pawn hits c8 and e8, from d6
    // only c7 and e7.
    const Board pawnCheck = boardFromFen("4k3/3P4/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(pawnCheck.isAttacked(BLACK, KING));
    const Board pawnBehind = boardFromFen("4k3/8/3P4/8/8/8/8/4K3 b - - 0 1");
    EXPECT_FALSE(pawnBehind.isAttacked(BLACK, KING));
    const Board bishop = boardFromFen("4k3/8/8/8/B7/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(bishop.isAttacked(BLACK, KING));
    const Board blockedBishop = boardFromFen("4k3/3p4/8/8/B7/8/8/4K3 b - - 0 1");
    EXPECT_FALSE(blockedBishop.isAttacked(BLACK, KING));
    const Board kings = boardFromFen("8/8/8/8/8/8/4k3/4K3 w - - 0 1");
    EXPECT_TRUE(kings.isAttacked(WHITE, KING));
}

TEST(MoveGeneration, PositionsWithHundredsOfMovesKeepEveryMove) {
    const struct {
        const char* fen;
        const char* onlyLegal;  // empty: not checked
    } cases[] = {
        // A ring of queens around an empty centre: 259 pseudo-legal moves.
        {"QQQQQQQr/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ/k3K3 w - - 0 1", ""},
        // 269 pseudo-legal moves, and the king's step, generated last, is the only legal one.
        {"QQQQQQQQ/Q6Q/Q6Q/Q6Q/qQ5Q/qK5Q/Q6Q/QQQQQQQQ w - - 0 1", "b3c4"},
    };
    for (const auto& c : cases) {
        const Board board = boardFromFen(c.fen);
        const std::vector<Move> captures = captureMoves(board, WHITE);
        const std::vector<Move> quiet = quietMoves(board, WHITE);
        ASSERT_GT(captures.size() + quiet.size(), 256u) << c.fen;

        MoveIterator moves;
        // The generators append to the list, so its size is cleared once and the quiet moves land
        // behind the captures, in the order in which expected is put together.
        moves.list->size = 0;
        board.generateCaptures(moves, WHITE);
        board.generateNonCaptures(moves, WHITE);
        ASSERT_EQ(moves.list->size, captures.size() + quiet.size()) << c.fen;
        std::vector<Move> expected = captures;
        expected.insert(expected.end(), quiet.begin(), quiet.end());
        Board copy = board;
        std::vector<std::string> legal;
        for (uint64_t i = 0; i < moves.list->size; ++i) {
            EXPECT_TRUE(moves.list->moves[i].sameMove(expected[i])) << "entry " << i;
            MoveBackup backup;
            copy.doMove(moves.list->moves[i], backup);
            EXPECT_EQ(copy.key, copy.generateKey());
            if (!copy.isAttacked(WHITE, KING)) legal.push_back(moveToString(moves.list->moves[i]));
            copy.undoMove(backup);
        }
        EXPECT_TRUE(board_test::sameBoard(copy, board));
        if (*c.onlyLegal) {
            // The king's step stands behind more than 256 other entries, so a list cut off or
            // wrapped at 256 would leave no legal move at all.
            EXPECT_EQ(legal, std::vector<std::string>{c.onlyLegal}) << c.fen;
        }
    }
}

namespace {

// Attack test by walking the rays square by square, the plainest statement of the rule, to
// hold the board's table-driven tests against.
bool attackedByWalking(const Board& b, Square q, PieceColor enemy, PieceColor viewer) {
    // The type is added to this code, which relies on PAWN being 0 and on a colour's piece codes
    // following PieceType without gaps.
    const int first = makePiece[enemy][PAWN];
    auto has = [&](int file, int rank, PieceType t) {
        // The bounds come first, so callers may pass squares beyond the edge.
        return file >= 0 && file < 8 && rank >= 0 && rank < 8 && b.squares[rank * 8 + file] == first + t;
    };
    const int f = q % 8, r = q / 8;
    const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& d : knight) {
        if (has(f + d[0], r + d[1], KNIGHT)) return true;
    }
    // Enemy pawns that attack the square stand one rank ahead of it as the viewer sees it. For
    // White's king on e1 that is rank 2, so black pawns on d2 and f2 hit it.
    const int forward = viewer == WHITE ? 1 : -1;
    if (has(f - 1, r + forward, PAWN) || has(f + 1, r + forward, PAWN)) return true;
    for (int df = -1; df <= 1; ++df) {
        for (int dr = -1; dr <= 1; ++dr) {
            if ((df || dr) && has(f + df, r + dr, KING)) return true;
            // With both steps at 0 the walk below would never leave its square.
            if (!df && !dr) continue;
            const PieceType slider = (df && dr) ? BISHOP : ROOK;
            for (int ff = f + df, rr = r + dr; ff >= 0 && ff < 8 && rr >= 0 && rr < 8; ff += df, rr += dr) {
                const Piece p = b.squares[rr * 8 + ff];
                if (p == EMPTY) continue;
                // The first piece on the line decides: it attacks along this kind of line or it
                // blocks whatever stands behind.
                if (p == first + slider || p == first + QUEEN) return true;
                break;
            }
        }
    }
    return false;
}

// A side without a king counts as not attacked. Of several kings the one on the lowest square is
// meant, as in isAttacked: with kings on a1 and c1 and a rook on h1, c1 shields a1, and once it
// leaves the rank a1 is attacked.
bool kingAttackedByWalking(const Board& b, PieceColor side) {
    const Bitboard kings = b.pieces[makePiece[side][KING]];
    return kings != 0 && attackedByWalking(b, bitScanForward(kings), opponent(side), side);
}

// Every move to the given depth: the attack test agrees with the walk, and the after-move test
// with the attack test.
void checkLegalityTests(Board& board, int depth, const std::string& line, int& illegal) {
    // Kept from before the move, because doMove passes the turn while the question stays about the
    // side that moved.
    const PieceColor side = board.sideToMove;
    const bool inCheck = board.isAttacked(side, KING);
    ASSERT_EQ(inCheck, kingAttackedByWalking(board, side)) << line;
    for (const Move& m : board_test::generatedMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        const bool attacked = board.isAttacked(side, KING);
        ASSERT_EQ(attacked, kingAttackedByWalking(board, side)) << line << " " << moveToString(m);
        // The shorter test works from the backup and from whether the king was in check before the
        // move, so it has to be asked between doMove and undoMove, with inCheck from the position
        // before.
        ASSERT_EQ(board.kingAttackedAfter(side, backup, inCheck), attacked) << line << " " << moveToString(m);
        illegal += attacked;
        // Only legal positions are followed further; the illegal ones are counted, over all
        // levels, in the shared total.
        if (!attacked && depth > 1) checkLegalityTests(board, depth - 1, line + " " + moveToString(m), illegal);
        board.undoMove(backup);
    }
}

}  // namespace

// In one position queen a5, pawns c5 and d5 and king e5 share a rank. Taking en passant on c6
// clears both pawns from it at once, so the queen attacks the king although the other pawn would
// still have blocked had only one gone. A test that looks just at the square the mover left would
// miss this.
TEST(MoveGeneration, AfterMoveTestAgreesWithTheFullAttackTest) {
    // Pins on every kind of line, checks by every piece, en passant that exposes the king along
    // the rank, castling, promotions, two kings of a colour and a side without a king.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/8/8/q1pPK3/8/8/8/4k3 w - c6 0 1",
        "4k3/8/8/1q2r3/8/3N4/2B1P3/r2QK2b w - - 0 1",
        "3k4/8/8/8/b7/8/2N5/1K1R3q w - - 0 1",
        "4k3/8/8/8/8/8/8/K1K4r w - - 0 1",
        "4k3/8/8/8/8/8/3r4/8 w - - 0 1",
    };
    int illegal = 0;
    for (const char* fen : fens) {
        Board board = boardFromFen(fen);
        checkLegalityTests(board, 3, fen, illegal);
        // A failed ASSERT leaves only the helper it stands in, so the loop has to ask before it
        // goes on to the next position.
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(illegal, 1000);  // the positions do exercise the refusals
}
