/*
 * Loads FEN positions into the evaluator and checks how scores relate to each other; the only
 * exact values demanded are zero for drawn material and the game phase. One shared list of
 * positions drives the symmetry, cache and trace tests, while the others carry their own small
 * tables. Evaluator::evaluate answers from the side to move and Evaluator::trace from White's
 * side, so comparisons between positions or with a trace go through whiteScore. The helpers build
 * a new Evaluator per call, which keeps cached pawn terms out of every test but the one about the
 * cache.
 */
#include "next/board/draw_rules.h"
#include "next/eval/evaluate.h"
#include "next/eval/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using next::Evaluator;
using next::eval::Trace;
using next::eval::WEIGHTS;

// The same position with the colours exchanged: ranks reversed, cases swapped, the other side
// to move. A sound evaluation scores it the same for the side to move.
std::string colourFlipped(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, rest;
    in >> placement >> side >> castling >> ep;
    // Takes the counters together with the blank before them (" 0 1"), which is why the return
    // line puts no separator in front of rest.
    std::getline(in, rest);
    std::vector<std::string> ranks;
    std::stringstream split(placement);
    for (std::string rank; std::getline(split, rank, '/');) ranks.push_back(rank);
    std::reverse(ranks.begin(), ranks.end());
    std::string flipped;
    for (size_t i = 0; i < ranks.size(); ++i) {
        if (i) flipped += '/';
        // Only letters change case; the digits that count empty squares pass through. The order
        // within a rank stays, so files do not move: "RNBQKBNR" becomes "rnbqkbnr" on the opposite
        // rank.
        for (char c : ranks[i]) flipped += std::isalpha(static_cast<unsigned char>(c)) ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c;
    }
    std::string rights;
    for (char c : castling) rights += c == '-' ? c : (std::isupper(c) ? std::tolower(c) : std::toupper(c));
    std::string passed = ep;
    // The target square lies on rank 3 or 6 and changes to the other with the colours, on the same
    // file: "e6" becomes "e3".
    if (ep != "-") passed[1] = ep[1] == '3' ? '6' : '3';
    return flipped + (side == "w" ? " b " : " w ") + rights + " " + passed + rest;
}

// The position reflected between the a- and h-files (castling rights dropped: they do not
// survive the reflection, and the evaluation does not look at them).
std::string fileFlipped(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, rest;
    in >> placement >> side >> castling >> ep;
    std::getline(in, rest);
    std::string out, rank;
    std::stringstream split(placement);
    bool first = true;
    for (std::string r; std::getline(split, r, '/');) {
        // Reversing the text mirrors the rank because a run of empty squares is a single digit:
        // "1P1P4" becomes "4P1P1".
        std::reverse(r.begin(), r.end());
        if (!first) out += '/';
        out += r;
        first = false;
    }
    std::string passed = ep;
    // Files count from the other edge: for "e6" the offset is 4, and 'h' - 4 gives "d6".
    if (ep != "-") passed[0] = static_cast<char>('h' - (ep[0] - 'a'));
    return out + " " + side + " - " + passed + rest;
}

int32_t evaluateFen(const std::string& fen) {
    Board board;
    board.loadFromFen(fen);
    Evaluator evaluator;
    return evaluator.evaluate(board);
}

// White's view of a position whatever the side to move.
int32_t whiteScore(const std::string& fen) {
    Board board;
    board.loadFromFen(fen);
    Evaluator evaluator;
    const int32_t score = evaluator.evaluate(board);
    // evaluate scores for the side to move, so with Black to move the sign is turned: +30 for
    // Black is -30 for White.
    return board.sideToMove == WHITE ? score : -score;
}

// Covers openings, middlegames, castling rights, an en passant square, near-promotions and bare
// endings. The last entry has 63 white queens and no white king, so the evaluation must cope with
// a missing king and with material far beyond a normal game.
const std::vector<std::string> POSITIONS = {
    START_POSITION_FEN,
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 3 11",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1",
    "8/8/4k3/8/2b5/8/3B4/4K3 w - - 0 1",
    "8/5pk1/6p1/3b4/8/4B1P1/5PK1/8 b - - 0 40",
    "6k1/5ppp/8/8/8/8/1q3PPP/R5K1 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "rnbqkb1r/pp1p1pPp/8/2p1pP2/1P1P4/3P3P/P1P1P3/RNBQKBNR w KQkq e6 0 1",
    "8/P6k/8/8/8/8/p6K/8 w - - 0 1",
    "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQk b - - 0 1",
};

TEST(NextEvaluation, SymmetricUnderColourAndFileReflection) {
    for (const std::string& fen : POSITIONS) {
        const int32_t score = evaluateFen(fen);
        // Equality is exact, so even the rounding must treat both signs alike. A halving by shift
        // would fail here: 5 >> 1 is 2, but -5 >> 1 is -3.
        EXPECT_EQ(score, evaluateFen(colourFlipped(fen))) << fen << " / " << colourFlipped(fen);
        EXPECT_EQ(score, evaluateFen(fileFlipped(fen))) << fen << " / " << fileFlipped(fen);
        EXPECT_LE(std::abs(score), next::HAND_EVAL_CLAMP) << fen;
    }
}

TEST(NextEvaluation, CachedScoreEqualsFreshScore) {
    // One evaluator across all positions and twice over: the pawn cache must never hand one
    // position's pawn terms to another.
    Evaluator shared;
    // In the second pass the shared evaluator has already met each position, so entries that
    // survived the first can be reused. Three positions have no pawns but different kings, which
    // would expose king-dependent terms stored under the pawns alone.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& fen : POSITIONS) {
            Board board;
            board.loadFromFen(fen);
            Evaluator fresh;
            EXPECT_EQ(shared.evaluate(board), fresh.evaluate(board)) << fen;
        }
    }
}

// The tuner rebuilds scores from the trace; if the two disagree it tunes a different function
// than the engine plays with.
TEST(NextEvaluation, TraceRebuildsTheScore) {
    for (const std::string& fen : POSITIONS) {
        Board board;
        board.loadFromFen(fen);
        Trace trace;
        const int32_t traced = Evaluator::trace(board, trace);
        EXPECT_EQ(traced, whiteScore(fen)) << fen;
        double mg = 0, eg = 0;
        for (int i = 0; i < next::eval::WEIGHT_COUNT; ++i) {
            mg += trace.coeff[i] * WEIGHTS[i].mg;
            eg += trace.coeff[i] * WEIGHTS[i].eg;
        }
        // Blends the two sums by phase, 24 being full middlegame and 0 pure endgame, then applies
        // the scale, where 128 means unchanged. With mg 100, eg 40, phase 6 and scale 64: (600 +
        // 720) / 24 = 55, halved to 27.5.
        const double rebuilt =
            trace.deadDraw ? 0.0
                           : (mg * trace.phase + eg * (24 - trace.phase)) / 24.0 * trace.scale / 128.0;
        // The rebuilt value is never clamped, so a score sitting at the limit may differ from it
        // by any amount and is left out.
        if (std::abs(traced) < next::HAND_EVAL_CLAMP) {
            // The engine's score is an integer and the rebuilt one a double; the margin of 2
            // leaves room for rounding.
            EXPECT_NEAR(rebuilt, traced, 2.0) << fen;
        }
    }
}

TEST(NextEvaluation, PhaseFollowsMaterialNotMoves) {
    struct Case {
        const char* fen;
        int32_t phase;
    };
    // The second case changes only the move number. Pawns count nothing, a queen and a rook
    // together make 6, and the board of queens shows the phase is capped at 24.
    const Case cases[] = {
        {START_POSITION_FEN, 24},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 90", 24},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/3QK3 w - - 0 1", 6},
        {"QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQk b - - 0 1", 24},
    };
    for (const Case& c : cases) {
        Board board;
        board.loadFromFen(c.fen);
        Trace trace;
        Evaluator::trace(board, trace);
        EXPECT_EQ(trace.phase, c.phase) << c.fen;
    }
}

TEST(NextEvaluation, TermsPointTheRightWay) {
    struct Case {
        const char* better;  // better for White than `worse`
        const char* worse;
        const char* what;
    };
    const Case cases[] = {
        {"4k3/8/8/4P3/8/8/8/K7 w - - 0 1", "4k3/8/8/8/4P3/8/8/K7 w - - 0 1", "a passed pawn further up"},
        {"7k/8/8/8/8/8/4P3/4K3 w - - 0 1", "7k/8/8/8/8/8/4P3/K7 w - - 0 1", "the own king near the passer"},
        {"4k3/pp4pp/8/8/8/8/PP3PPP/4K3 w - - 0 1", "4k3/pp4pp/8/8/8/8/PP1P2PP/4K3 w - - 0 1",
         "connected pawns over an isolated one"},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1", "4k3/pppppppp/8/8/8/8/PPPPPPPP/1N2KB2 w - - 0 1",
         "the bishop pair"},
        {"4k3/pp4pp/8/8/8/8/PP4PP/3RK3 w - - 0 1", "4k3/pp1p2pp/8/8/8/8/PP1P2PP/3RK3 w - - 0 1",
         "a rook on an open file (pawns equal)"},
        {"r2q1rk1/5ppp/8/8/8/8/5PPP/R2Q1RK1 w - - 0 1", "r2q1rk1/5ppp/8/8/8/5PPP/8/R2Q1RK1 w - - 0 1",
         "a pawn shield next to the king"},
        {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", "4k3/8/8/8/3n4/8/4P3/4K3 w - - 0 1", "a knight attacked by a pawn"},
        {"6k1/5ppp/8/8/8/8/5PPP/3RR1K1 w - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/3RR1K1 b - - 0 1", "the move"},
    };
    for (const Case& c : cases) {
        // Ties pass here: a term with weight zero is accepted, one with the wrong sign is not.
        EXPECT_GE(whiteScore(c.better), whiteScore(c.worse)) << c.what << "\n  " << c.better << "\n  " << c.worse;
    }
    // Strict ones, where the term alone separates the two.
    EXPECT_GT(whiteScore("4k3/8/8/4P3/8/8/8/K7 w - - 0 1"), whiteScore("4k3/8/8/8/4P3/8/8/K7 w - - 0 1"));
    EXPECT_GT(whiteScore("4k3/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1"),
              whiteScore("4k3/pppppppp/8/8/8/8/PPPPPPPP/2BK1N2 w - - 0 1"));
    // The 100 bounds what the second pawn may add: if the lone pawn scores 150, the doubled pair
    // must stay below 250.
    EXPECT_GT(whiteScore("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), whiteScore("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1") - 100)
        << "a doubled pawn is worth less than a pawn";
}

TEST(NextEvaluation, DrawishMaterialIsScaledDown) {
    struct Case {
        const char* fen;
        int32_t atMost;  // |score| bound
    };
    const Case cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", 0},             // bare kings
        {"8/8/4k3/8/8/3KN3/8/8 w - - 0 1", 0},            // a lone knight
        {"8/8/4k3/8/8/3KB3/8/8 b - - 0 1", 0},            // a lone bishop
        {"8/8/4kn2/8/8/3KB3/8/8 w - - 0 1", 0},           // minor against minor
        {"8/8/4k3/8/8/2NKN3/8/8 w - - 0 1", 40},          // two knights
        {"8/8/4kb2/8/8/3KR3/8/8 w - - 0 1", 60},          // rook against bishop
    };
    for (const Case& c : cases) {
        // The absolute value makes the bound hold whichever side is to move.
        EXPECT_LE(std::abs(evaluateFen(c.fen)), c.atMost) << c.fen;
    }
    // Two extra pawns with bishops of opposite colours are worth far less than with bishops of
    // one colour.
    const int32_t opposite = whiteScore("8/4k3/8/2b5/8/3B4/3PP3/4K3 w - - 0 1");
    // The black bishop moves from c5, a dark square, to c4, a light one like d3, where White's
    // bishop stands; the pawns and kings are unchanged.
    const int32_t same = whiteScore("8/4k3/8/8/2b5/3B4/3PP3/4K3 w - - 0 1");
    EXPECT_GT(opposite, 0);
    // Demands less than two thirds without dividing: if same is 150, opposite must be below 100.
    // The check above it keeps the scaling from turning the position into a dead draw.
    EXPECT_LT(opposite * 3, same * 2);
}

}  // namespace

// The rule (no mate by any sequence) and the practical draw the evaluation adds to it.
TEST(NextEvaluation, MaterialThatCannotWinScoresZero) {
    struct Case {
        const char* fen;
        bool byRule;
        bool minorDraw;
    };
    // Neither predicate contains the other: bishop against knight is only a practical draw, while
    // two bishops on one colour are a draw by rule only. Two knights are neither, so this test
    // asks nothing of their score.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", true, true},
        {"3bk3/8/8/8/8/8/8/2B1K3 w - - 0 1", true, true},      // both bishops on dark squares
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, true},    // opposite colours: helpmate exists
        {"3nk3/8/8/8/8/8/8/2B1K3 w - - 0 1", false, true},
        {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true, false},     // two bishops, one colour
        {"4k3/8/8/8/8/8/8/1BB1K3 w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false, false},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false, false},
    };
    for (const Case& c : cases) {
        Board board;
        board.loadFromFen(c.fen);
        EXPECT_EQ(next::isInsufficientMaterial(board), c.byRule) << c.fen;
        EXPECT_EQ(next::isMinorPieceDraw(board), c.minorDraw) << c.fen;
        next::Evaluator evaluator;
        // Either kind of draw must give exactly zero, whatever the material difference. Cases with
        // both flags false check only the predicates.
        if (c.byRule || c.minorDraw) {
            EXPECT_EQ(evaluator.evaluate(board), 0) << c.fen;
        }
    }
}
