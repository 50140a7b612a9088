// SPDX-License-Identifier: GPL-3.0-or-later
// The strict FEN check: every well-formed FEN passes, every malformed one is named by its first
// fault, and the board reads every FEN that passes into the position the text describes.
#include <gtest/gtest.h>

#include "board/fen_check.h"
#include "board_test_util.h"

namespace {

// The check is about form, not about whether the position could arise, and a pass is an empty
// string from fenProblem. In the X-FEN row White has rooks on a1, g1 and h1: K would mean the
// outermost one on h1, so G is needed to name the rook on g1, while Q still serves for a1. A
// full-move number of 0 passes, and so does a clock padded with leading zeros.
TEST(FenCheck, WellFormedFensPass) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "4k3/8/8/8/8/8/3n4/R3K2R w HA - 5 40",                    // Shredder-FEN letters
        "1r2k1rr/pp1ppppp/8/8/8/8/PP1PPPPP/RR2K1R1 w BGbh - 0 1",   // Chess960 rook files
        "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1",                   // X-FEN mix
        "4k3/8/8/8/8/8/8/4K3 b - - 99 500",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 0",
        "4k3/8/8/8/8/8/8/4K3 w - -",                                // clocks left off
        "4k3/8/8/8/8/8/8/4K3 w - - 7",
        "4k3/8/8/8/8/8/8/4K3 w",                                    // everything after the side
        "4k3/8/8/8/8/8/8/4K3   w\t-  -  0  1 ",                     // any run of white space
        "4k3/8/8/8/8/8/8/4K3 w - - 000000000000000000000099 1",
    };
    // EXPECT lets the loop go on after a failure, so one run reports each row that fails.
    for (const char* fen : fens) EXPECT_EQ(fenProblem(fen), "") << fen;
}

TEST(FenCheck, MalformedFensAreNamedByTheirFirstFault) {
    // The problem is a fragment that the message must contain, so a row may give just the start of
    // the wording.
    struct Case {
        const char* fen;
        const char* problem;
    };
    // Ranks are counted from 8 downwards and an empty stretch between slashes still counts as one:
    // in "4k3/8/8//8/8/8/4K3" the fourth part is empty, hence rank 5 with 0 files. Digits and
    // letters add up, so "P7P" is 1 + 7 + 1 = 9 files. Fields are taken by position: with the
    // en-passant field left out, the clock's 0 is read in its place and named as the fault.
    const Case cases[] = {
        {"", "the FEN is empty"},
        {"   ", "the FEN is empty"},
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "the piece placement has 7 ranks, not 8"},
        {"rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "the piece placement has 9 ranks, not 8"},
        {"8/8/8/8/8/8/8/8/ w - - 0 1", "the piece placement has 9 ranks, not 8"},
        {"rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 7 holds 'X', which is no piece letter"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN\x01 w KQkq - 0 1", "rank 1 holds '?', which is no piece letter"},
        {"4k3/8/8/8/0/8/8/4K3 w - - 0 1", "rank 4 holds '0'"},
        {"4k3/8/8/8/9/8/8/4K3 w - - 0 1", "rank 4 holds '9'"},
        {"4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1", "rank 7 has 9 files, not 8"},
        {"4k3/8/8/8/8/8/P7P/4K3 w - - 0 1", "rank 2 has 9 files, not 8"},
        {"4k3/8/8/7/8/8/8/4K3 w - - 0 1", "rank 5 has 7 files, not 8"},
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", "rank 1 has 9 files, not 8"},
        {"4k3/8/8//8/8/8/4K3 w - - 0 1", "rank 5 has 0 files, not 8"},
        {"4k3/8/8/K/8/8/8/4K3 w - - 0 1", "rank 5 has 1 file, not 8"},
        {"rnbqkbnr w KQkq - 0 1", "the piece placement has 1 rank, not 8"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "the side to move (w or b) is missing"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR KQkq - 0 1", "the side to move 'KQkq' is not w or b"},
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", "the side to move 'W' is not w or b"},
        {"4k3/8/8/8/8/8/8/4K3 white - - 0 1", "the side to move 'white' is not w or b"},
        {"4k3/8/8/8/8/8/8/4K3 w KX - 0 1", "the castling field 'KX' is not - or letters"},
        {"4k3/8/8/8/8/8/8/4K3 w K- - 0 1", "the castling field 'K-' is not"},
        {"4k3/8/8/8/8/8/8/4K3 w -- - 0 1", "the castling field '--' is not"},
        {"4k3/8/8/8/8/8/8/4K3 w - e4 0 1", "the en-passant field 'e4' is not - or a square on rank 3 or 6"},
        {"4k3/8/8/8/8/8/8/4K3 w - i6 0 1", "the en-passant field 'i6'"},
        {"4k3/8/8/8/8/8/8/4K3 w - E6 0 1", "the en-passant field 'E6'"},
        {"4k3/8/8/8/8/8/8/4K3 w - e63 0 1", "the en-passant field 'e63'"},
        {"4k3/8/8/8/8/8/8/4K3 w - 0 1", "the en-passant field '0'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - -1 1", "the half-move clock '-1' is not a number of 0 or more"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "the half-move clock 'x'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 +1", "the full-move number '+1' is not a number of 0 or more"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1.5", "the full-move number '1.5'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 e2e4", "unexpected text after the full-move number: 'e2e4'"},
        // A placement fault is named before a missing side, a side fault before a castling one.
        {"4k3/8/8/8/8/8/8/4K3X", "rank 1 holds 'X'"},
        {"4k3/8/8/8/8/8/8/4K3 x X", "the side to move 'x'"},
    };
    for (const Case& c : cases) {
        const std::string problem = fenProblem(c.fen);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.fen << " gave: " << problem;
    }
}

// Messages quote outside text: cut short and printable, however long or strange it is.
TEST(FenCheck, QuotedTextIsShortAndPrintable) {
    // The bell character is not white space, so all 10000 of them form a single side-to-move
    // field.
    const std::string hostile = "4k3/8/8/8/8/8/8/4K3 " + std::string(10000, '\x07');
    const std::string problem = fenProblem(hostile);
    // Each unprintable character shows as '?'. Four are enough to prove that, and the exact length
    // of the cut stays free.
    EXPECT_NE(problem.find("the side to move '????"), std::string::npos) << problem;
    // The limit covers the whole message, fixed wording included.
    EXPECT_LT(problem.size(), 100u);
    // Bytes above 127 fail here too, whether char is signed (negative, below 32) or unsigned.
    for (const char c : problem) EXPECT_TRUE(c >= 32 && c < 127);
}

// What passes reads as written: the board's forgiving reader never has to guess.
TEST(FenCheck, FensThatPassReadBackUnchanged) {
    // Rows must be spelled as toFen writes them, with all six fields and single blanks. The first
    // keeps e6 although no white pawn stands on d5 or f5 to capture there, so the square must
    // survive reading even when it is of no use.
    const char* const fens[] = {
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 3 17",
        "8/2k5/8/8/8/8/5K2/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        // ASSERT ends the test here, so the reader is not judged on a text that the check refused.
        ASSERT_EQ(fenProblem(fen), "") << fen;
        const Board board = board_test::boardFromFen(fen);
        const std::string text(fen);
        // The full-move number is passed in from the text's last field, 17 in the second row, so
        // this comparison does not test it. The half-move clock, 3 in that row, has to come from
        // the board.
        EXPECT_EQ(board.toFen(std::stoi(text.substr(text.rfind(' ') + 1))), text);
    }
}

}  // namespace
