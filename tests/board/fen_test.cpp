/*
 * Checks how FEN text becomes a Board, and how boards, moves and squares turn back into text. The
 * FEN tests build a board through boardFromFen, loadFromFen or the default constructor, then
 * compare single fields, or the whole state through sameBoard, with values worked out by hand.
 * invariantsHold and the comparisons of key with generateKey and keyHistory catch a board whose
 * parts disagree with each other. Malformed text is expected to load as well, so the tables fix
 * which fallback value it gives and not an error. The diagram test runs in a fixture that
 * redirects Output into a vector.
 */
#include <cstring>

#include "board_test_util.h"
#include "common/output.h"

namespace {

using board_test::boardFromFen;
using board_test::invariantsHold;

// Collects every line the board prints instead of writing it out.
class CapturedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        Output::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink captured this, so it has to go before the fixture is destroyed; a later print would
    // otherwise push into a dead vector.
    void TearDown() override { Output::setSink(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(Fen, StartPosition) {
    const Board board;
    EXPECT_EQ(board.moveCounter, 1);
    EXPECT_EQ(board.halfMoveClock, 0);
    EXPECT_EQ(board.castleRights[WHITE], BOTH_SIDE_CASTLE);
    EXPECT_EQ(board.castleRights[BLACK], BOTH_SIDE_CASTLE);
    EXPECT_EQ(board.enPassant, NO_SQUARE);
    EXPECT_EQ(board.sideToMove, WHITE);
    EXPECT_FALSE(board.hasCastled[WHITE] || board.hasCastled[BLACK]);
    EXPECT_EQ(board.key, board.generateKey());
    // The current key is stored at the index given by moveCounter, which starts at 1 here.
    EXPECT_EQ(board.keyHistory[1], board.key);
    EXPECT_EQ(board.squares[A1], WHITE_ROOK);
    EXPECT_EQ(board.squares[E1], WHITE_KING);
    EXPECT_EQ(board.squares[D8], BLACK_QUEEN);
    EXPECT_EQ(board.squares[H7], BLACK_PAWN);
    // Squares are numbered from a1 along each rank, so ranks 1 and 2 are the low 16 bits and ranks
    // 7 and 8 the high 16.
    EXPECT_EQ(board.colorPieces[WHITE], 0xFFFFULL);
    EXPECT_EQ(board.colorPieces[BLACK], 0xFFFF000000000000ULL);
    EXPECT_TRUE(invariantsHold(board));
}

TEST(Fen, DoubleStepFieldNamesThePassedSquareAndBoardKeepsThePawn) {
    const Board board = boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // FEN gives e3, the square the pawn jumped over, while the board stores e4, where the pawn now
    // stands. With White to move the shift goes the other way: d6 becomes D5.
    EXPECT_EQ(board.enPassant, E4);
    EXPECT_EQ(board.sideToMove, BLACK);
    const Board white = boardFromFen("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
    EXPECT_EQ(white.enPassant, D5);
}

// Both rights need the pair "KQ" ("kq") as written; otherwise the king side wins.
TEST(Fen, CastlingFieldIsReadBySubstring) {
    struct Case {
        const char* field;
        CastleRight white;
        CastleRight black;
    };
    // "QK" does not contain "KQ", so the search falls back to the single letter K and the queen
    // side is lost. "KQq" has no "kq" and no k, which leaves Black the queen side. Order between
    // the colours does not matter, as "kqKQ" shows.
    const std::vector<Case> cases = {
        {"KQkq", BOTH_SIDE_CASTLE, BOTH_SIDE_CASTLE}, {"Qk", QUEEN_SIDE_CASTLE, KING_SIDE_CASTLE},
        {"KQq", BOTH_SIDE_CASTLE, QUEEN_SIDE_CASTLE}, {"kqKQ", BOTH_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"QK", KING_SIDE_CASTLE, NO_CASTLE},          {"-", NO_CASTLE, NO_CASTLE},
        {"xyz", NO_CASTLE, NO_CASTLE},                {"K", KING_SIDE_CASTLE, NO_CASTLE},
    };
    for (const Case& c : cases) {
        // All kings and rooks stand at home here, so only the text of the field can decide the
        // rights.
        const Board board = boardFromFen(std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + c.field + " - 0 1");
        EXPECT_EQ(board.castleRights[WHITE], c.white) << c.field;
        EXPECT_EQ(board.castleRights[BLACK], c.black) << c.field;
        EXPECT_EQ(board.key, board.generateKey()) << c.field;
    }
}

TEST(Fen, CastlingRightIsDroppedWhenItsKingOrRookIsNotHome) {
    struct Case {
        const char* placement;
        CastleRight white;
        CastleRight black;
    };
    const std::vector<Case> cases = {
        {"r3k2r/8/8/8/8/8/8/R3K2R", BOTH_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K1R1", QUEEN_SIDE_CASTLE, BOTH_SIDE_CASTLE},   // rook g1, not h1
        {"r3k2r/8/8/8/8/8/8/1R2K2R", KING_SIDE_CASTLE, BOTH_SIDE_CASTLE},    // rook b1
        {"r3k2r/8/8/8/8/8/8/R2K3R", NO_CASTLE, BOTH_SIDE_CASTLE},            // king d1
        {"r3k2r/8/8/8/8/8/8/R3K2N", QUEEN_SIDE_CASTLE, BOTH_SIDE_CASTLE},    // knight on h1
        {"r3k2r/8/8/8/8/8/8/r3K2R", KING_SIDE_CASTLE, BOTH_SIDE_CASTLE},     // black rook on a1
        {"4k2r/8/8/8/8/8/8/R3K2R", BOTH_SIDE_CASTLE, KING_SIDE_CASTLE},
        {"r3k3/8/8/8/8/8/8/R3K2R", BOTH_SIDE_CASTLE, QUEEN_SIDE_CASTLE},
        {"r2k3r/8/8/8/8/8/8/R3K2R", BOTH_SIDE_CASTLE, NO_CASTLE},
        {"8/8/8/8/8/8/8/8", NO_CASTLE, NO_CASTLE},
    };
    for (const Case& c : cases) {
        // The field claims all four rights in each case, so a right that is absent from the result
        // was removed because of the placement.
        const Board board = boardFromFen(std::string(c.placement) + " w KQkq - 0 1");
        EXPECT_EQ(board.castleRights[WHITE], c.white) << c.placement;
        EXPECT_EQ(board.castleRights[BLACK], c.black) << c.placement;
        EXPECT_TRUE(invariantsHold(board)) << c.placement;
    }
}

TEST(Fen, SideFieldOtherThanLowerCaseWMeansBlack) {
    // The empty string still leaves the space after the placement, whereas the last check below
    // has no space at all; both read as Black.
    for (const char* side : {"W", "x", "b", ""}) {
        const Board board = boardFromFen(std::string("4k3/8/8/8/8/8/8/4K3 ") + side);
        EXPECT_EQ(board.sideToMove, BLACK) << "'" << side << "'";
    }
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/4K3 w").sideToMove, WHITE);
    EXPECT_EQ(boardFromFen("4k3/8/8/8/8/8/8/4K3").sideToMove, BLACK);
}

TEST(Fen, MissingFieldsReadAsNothingAndZero) {
    const Board board = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w");
    EXPECT_EQ(board.castleRights[WHITE], NO_CASTLE);
    EXPECT_EQ(board.castleRights[BLACK], NO_CASTLE);
    EXPECT_EQ(board.enPassant, NO_SQUARE);
    EXPECT_EQ(board.halfMoveClock, 0);
    EXPECT_EQ(board.moveCounter, 0);
    // A missing move counter reads as 0, not 1, so the key goes to entry 0 of the history.
    EXPECT_EQ(board.keyHistory[0], board.key);
    EXPECT_TRUE(invariantsHold(board));
}

TEST(Fen, TrailingMoveListIsIgnored) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 5 12";
    const Board plain = boardFromFen(fen);
    // The six FEN fields end at the 12; the e7e5 after it must not be played, or the boards would
    // differ in squares and side to move.
    const Board withMoves = boardFromFen(fen + " moves e7e5 g1f3");
    EXPECT_TRUE(board_test::sameBoard(plain, withMoves));
    EXPECT_EQ(withMoves.halfMoveClock, 5);
    EXPECT_EQ(withMoves.moveCounter, 12);
}

TEST(Fen, EnPassantFieldIsBelievedOnlyWhenThePawnIsThere) {
    struct Case {
        const char* fen;
        Square expected;
    };
    // The square is kept when it lies on the rank that fits the side to move, is empty, and has an
    // enemy pawn just past it. A pawn able to capture is not required: in the a6 case White's only
    // pawn is on h5, yet A5 is stored.
    const std::vector<Case> cases = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D5},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", D4},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", NO_SQUARE},   // third rank with White to move
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", NO_SQUARE},   // sixth rank with Black to move
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", NO_SQUARE},    // no pawn in front of the square
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", NO_SQUARE},   // the pawn in front is White's
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", NO_SQUARE}, // the passed square is taken
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d 0 1", NO_SQUARE},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - i6 0 1", NO_SQUARE},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d9 0 1", NO_SQUARE},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - D6 0 1", NO_SQUARE},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", NO_SQUARE},
        {"4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1", A5},
        {"4k3/8/8/8/P6p/8/8/4K3 b - h3 0 1", NO_SQUARE},   // h4 holds a black pawn
        {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", A4},
    };
    for (const Case& c : cases) {
        const Board board = boardFromFen(c.fen);
        EXPECT_EQ(board.enPassant, c.expected) << c.fen;
        EXPECT_TRUE(invariantsHold(board)) << c.fen;
    }
}

TEST(Fen, CountersAreClampedToTheirRanges) {
    struct Case {
        const char* counters;
        int32_t halfMoves;
        int32_t moveCounter;
    };
    // The half-move clock is held between 0 and 10000 and the move counter between 0 and
    // MAX_GAME_COUNTER. Numbers too large for 32 bits end at the same limits instead of wrapping,
    // and text that is no number reads as 0.
    const std::vector<Case> cases = {
        {"0 1", 0, 1},
        {"99 768", 99, MAX_GAME_COUNTER},
        {"3 769", 3, MAX_GAME_COUNTER},
        {"3 1023", 3, MAX_GAME_COUNTER},
        {"3 5000", 3, MAX_GAME_COUNTER},
        {"3 99999999999999", 3, MAX_GAME_COUNTER},
        {"3 -5", 3, 0},
        {"3 -99999999999999", 3, 0},
        {"-3 7", 0, 7},
        {"20000 7", 10000, 7},
        {"2147483647 7", 10000, 7},
        {"x y", 0, 0},
    };
    for (const Case& c : cases) {
        const Board board = boardFromFen(std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + c.counters);
        EXPECT_EQ(board.halfMoveClock, c.halfMoves) << c.counters;
        EXPECT_EQ(board.moveCounter, c.moveCounter) << c.counters;
        // The clamped counter is used as an index into keyHistory, so a value such as -5 must
        // become 0 before the key is stored.
        EXPECT_EQ(board.keyHistory[board.moveCounter], board.key) << c.counters;
    }
}

TEST(Fen, PlacementLongerThanTheBoardStopsAtA1) {
    const Board start;
    const std::vector<std::string> placements = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/PPPPPPPP",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/9/9/9/9",
    };
    for (const std::string& p : placements) {
        const Board board = boardFromFen(p + " w KQkq - 0 1");
        // The extra rows come after a1 has been filled, so the squares must match the start
        // position byte for byte.
        EXPECT_EQ(std::memcmp(board.squares, start.squares, sizeof(board.squares)), 0) << p;
        EXPECT_TRUE(invariantsHold(board)) << p;
    }
    // Rows are read from their last character, so an overlong first rank keeps its tail.
    const Board overlong = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRQQQQ w KQkq - 0 1");
    // The last eight characters of RNBQKBNRQQQQ are KBNRQQQQ. Filling from h1 downwards puts the
    // queens on h1 to e1, then the rook on d1, and the king on a1; the leading RNBQ finds no
    // square left.
    const Piece firstRank[8] = {WHITE_KING,  WHITE_BISHOP, WHITE_KNIGHT, WHITE_ROOK,
                                WHITE_QUEEN, WHITE_QUEEN,  WHITE_QUEEN,  WHITE_QUEEN};
    for (Square s = A1; s <= H1; ++s) EXPECT_EQ(overlong.squares[s], firstRank[s]) << squareToString[s];
    // The king ended up on a1, so neither white right survives although the field says KQkq.
    EXPECT_EQ(overlong.castleRights[WHITE], NO_CASTLE);
    EXPECT_TRUE(invariantsHold(overlong));
    // Digits alone can push the fill square far below a1 in one step.
    for (const char* p : {"99999999", "9/9/9/9/9/9/9/9/9/9", "K9999999k", "kKqQ8888888888888"}) {
        EXPECT_TRUE(invariantsHold(boardFromFen(std::string(p) + " b KQkq e3 0 1"))) << p;
    }
}

TEST(Fen, UnknownLettersTakeASquareAndOtherBytesAreSkipped) {
    // x and Z are letters outside the piece alphabet: each leaves one square empty.
    const Board letters = boardFromFen("xnbqkbnZ/8/8/8/8/8/8/4K3 w - - 0 1");
    // If x or Z took no square, the letters beside them would slide along the rank; the knights on
    // b8 and g8 show that they stay in place.
    EXPECT_EQ(letters.squares[A8], EMPTY);
    EXPECT_EQ(letters.squares[B8], BLACK_KNIGHT);
    EXPECT_EQ(letters.squares[H8], EMPTY);
    EXPECT_EQ(letters.squares[G8], BLACK_KNIGHT);
    EXPECT_TRUE(invariantsHold(letters));

    // Punctuation and bytes above 127 are skipped without using a square.
    const Board plain = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the b of "bnr" is one. With the stray bytes removed, the text equals the start position.
    const std::string noisy =
        "r\xC3\xA9nbq!k\x80"
        "bnr/ppp?pp\xFFppp/8/8/8/8/PPPPPPPP/R.NBQKBNR w KQkq - 0 1";
    const Board skipped = boardFromFen(noisy);
    EXPECT_TRUE(board_test::sameBoard(plain, skipped));

    // Byte 0 is left out. The rest includes the space, the slash and the digits, which have a
    // meaning in FEN, among bytes that have none.
    const std::string allBytes = [] {
        std::string s;
        for (int c = 1; c < 256; ++c) s.push_back(static_cast<char>(c));
        return s;
    }();
    EXPECT_TRUE(invariantsHold(boardFromFen(allBytes)));
    EXPECT_TRUE(invariantsHold(boardFromFen("")));
    EXPECT_TRUE(invariantsHold(boardFromFen(" ")));
}

TEST(Fen, LoadingReplacesTheWholeState) {
    Board board;
    board.playMoves("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
    // Castling must really have happened before the reload; otherwise the hasCastled check below
    // would pass without proving that the flag is cleared.
    ASSERT_TRUE(board.hasCastled[WHITE]);
    board.loadFromFen("4k3/8/8/8/8/8/8/4K3 b - - 7 30");
    EXPECT_FALSE(board.hasCastled[WHITE]);
    // The new counter is 30, so loading stores its key at entry 30 and entry 7 can only be zero if
    // the history was wiped.
    EXPECT_EQ(board.keyHistory[7], 0u);  // the game line before the set-up is gone
    EXPECT_TRUE(board_test::sameBoard(board, boardFromFen("4k3/8/8/8/8/8/8/4K3 b - - 7 30")));
}

TEST_F(CapturedOutput, DiagramOfTheStartPosition) {
    const Board board;
    board.printBoard("# ");
    const std::string rule = "# __________________________________";
    // The prefix passed to printBoard starts each line, the rules included. Rank 8 comes first,
    // and empty squares print as blanks.
    const std::vector<std::string> expected = {
        rule,
        "# 8| r | n | b | q | k | b | n | r |", rule,
        "# 7| p | p | p | p | p | p | p | p |", rule,
        "# 6|   |   |   |   |   |   |   |   |", rule,
        "# 5|   |   |   |   |   |   |   |   |", rule,
        "# 4|   |   |   |   |   |   |   |   |", rule,
        "# 3|   |   |   |   |   |   |   |   |", rule,
        "# 2| P | P | P | P | P | P | P | P |", rule,
        "# 1| R | N | B | Q | K | B | N | R |", rule,
        "#     a   b   c   d   e   f   g   h ",
    };
    EXPECT_EQ(lines, expected);
    // Two characters of prefix, two for the rank label and eight cells of four make 36. Writing i
    // + 1 < size avoids the wrap that size() - 1 would have on an empty vector.
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 36u) << lines[i];
}

TEST(MoveText, CoordinateTextOfMoves) {
    struct Case {
        Move move;
        const char* text;
    };
    // The promotion letter is lower case for both colours, so WHITE_QUEEN gives q just as
    // BLACK_KNIGHT gives n. A move with either end off the board, NO_SQUARE or -1, gives empty
    // text.
    const std::vector<Case> cases = {
        {{E2, E4, EMPTY, NO_SCORE, NON_CAPTURE}, "e2e4"},
        {{E1, G1, EMPTY, NO_SCORE, NON_CAPTURE}, "e1g1"},
        {{E7, E8, WHITE_QUEEN, NO_SCORE, PROMOTION}, "e7e8q"},
        {{B2, A1, BLACK_KNIGHT, NO_SCORE, PROMOTION_CAPTURE}, "b2a1n"},
        {{G7, H8, WHITE_ROOK, NO_SCORE, PROMOTION_CAPTURE}, "g7h8r"},
        {{C2, C1, BLACK_BISHOP, NO_SCORE, PROMOTION}, "c2c1b"},
        {{A1, H8, EMPTY, NO_SCORE, 0}, "a1h8"},
        {EMPTY_MOVE, ""},
        {EMPTY_MOVE, ""},
        {{NO_SQUARE, E4, EMPTY, NO_SCORE, 0}, ""},
        {{E2, NO_SQUARE, EMPTY, NO_SCORE, 0}, ""},
        {{-1, E4, EMPTY, NO_SCORE, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(moveToString(c.move), c.text) << c.text;
}

TEST(MoveText, SquareNames) {
    EXPECT_EQ(squareToString[A1], "a1");
    EXPECT_EQ(squareToString[H1], "h1");
    EXPECT_EQ(squareToString[A2], "a2");
    EXPECT_EQ(squareToString[E4], "e4");
    EXPECT_EQ(squareToString[H8], "h8");
    // Round trip over all 64 squares: parsing a printed name must return the same square.
    for (Square s = A1; s <= H8; ++s) EXPECT_EQ(parseSquare(squareToString[s], 0), s);
    EXPECT_EQ(parseSquare("e", 0), NO_SQUARE);
    // The second argument is the offset to read from; at offset 1 only the 4 is left, too short
    // for a square.
    EXPECT_EQ(parseSquare("e4", 1), NO_SQUARE);
    EXPECT_EQ(parseSquare("E4", 0), NO_SQUARE);
    EXPECT_EQ(parseSquare("e0", 0), NO_SQUARE);
}
