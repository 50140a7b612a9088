// Chess960 castling on the shared board: the three notations of the castling field, king and
// rook anywhere on the back rank, castling written as the king taking its own rook, and the
// modes that keep the classic reading as it was.
#include <cstring>

#include "board_test_util.h"

namespace {

// Names the mode explicitly; board_test::boardFromFen leaves it to the default of loadFromFen,
// which the mode comparison below uses as its classic board.
Board board960(const std::string& fen) {
    Board board;
    board.loadFromFen(fen, CastlingMode::CHESS960);
    return board;
}

// The generated moves are only pseudo-legal, so each is looked up with findLegalMove and kept only
// if that accepts it. A castling missing from the result may have been refused by either step.
std::vector<std::string> legalTexts(Board& board) {
    std::vector<std::string> out;
    for (const Move& m : board_test::generatedMoves(board)) {
        Move found;
        if (board.findLegalMove(m.from, m.to, m.promotionPiece, found)) out.push_back(moveToString(m));
    }
    return out;
}

bool hasText(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(Chess960, PerftTableRowsUpToTwoAndAHalfMillionLeaves) {
    const std::vector<board_test::PerftRow> rows = board_test::perftRows("chess960_perft.tsv");
    // A table that cannot be opened yields no rows, and the loop would then pass without having
    // counted anything.
    ASSERT_FALSE(rows.empty());
    for (const board_test::PerftRow& row : rows) {
        // The slow test skips with the opposite comparison, so a row of exactly 2,500,000 leaves
        // runs here. The two limits must change together, or rows are run twice or not at all.
        if (row.nodes > 2500000) continue;
        Board board = board960(row.fen);
        const Board before = board;
        EXPECT_EQ(legalPerft(board, row.depth), row.nodes) << row.fen << " depth " << row.depth;
        // A correct count does not show that the board came back unchanged, so that is compared
        // separately.
        EXPECT_TRUE(board_test::sameBoard(board, before)) << row.fen;
    }
}

// Two plies of every table position made and taken back: the key kept move by move is the key
// computed from scratch, the invariants hold, and taking back restores the board.
TEST(Chess960, EveryMoveKeepsTheKeyAndIsTakenBackExactly) {
    for (const board_test::PerftRow& row : board_test::perftRows("chess960_perft.tsv")) {
        Board board = board960(row.fen);
        const Board start = board;
        // These moves are pseudo-legal, so ones that leave the own king in check are made as well;
        // key, invariants and taking back must hold for them too.
        for (const Move& m : board_test::generatedMoves(board)) {
            MoveBackup backup;
            board.doMove(m, backup);
            ASSERT_TRUE(board_test::invariantsHold(board, KEY_HISTORY_SIZE - 1)) << row.fen << " " << moveToString(m);
            // The position between the two plies. After the replies the board must equal this copy
            // before the first move is taken back, so a failure shows which ply was not restored.
            const Board middle = board;
            for (const Move& reply : board_test::generatedMoves(board)) {
                MoveBackup second;
                board.doMove(reply, second);
                ASSERT_TRUE(board_test::invariantsHold(board, KEY_HISTORY_SIZE - 1))
                    << row.fen << " " << moveToString(m) << " " << moveToString(reply);
                board.undoMove(second);
            }
            ASSERT_TRUE(board_test::sameBoard(board, middle)) << row.fen << " " << moveToString(m);
            // Backups are used in reverse order: each reply has been undone with its own before
            // the first move is undone with this one.
            board.undoMove(backup);
            ASSERT_TRUE(board_test::sameBoard(board, start)) << row.fen << " " << moveToString(m);
        }
    }
}

// Castling is given as the king's square followed by its own rook's square. Wherever the two
// start, the king ends on the c or g file and the rook beside it on d or f. The rows favour
// overlaps, where a piece stays put or lands on the square the other one leaves.
TEST(Chess960, CastlingPlacesKingAndRookOnTheClassicTargets) {
    struct Case {
        const char* fen;
        const char* move;
        Square king;
        Square rook;
    };
    const Case cases[] = {
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "b1a1", C1, D1},          // king next to its rook
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", "b1h1", G1, F1},          // the long way
        {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1", "g1h1", G1, F1},        // the king stays
        {"2rk2r1/pppppppp/8/8/8/8/PPPPPPPP/2RK2R1 w KQkq - 0 1", "d1c1", C1, D1},  // king and rook swap
        {"2rk2r1/pppppppp/8/8/8/8/PPPPPPPP/2RK2R1 w KQkq - 0 1", "d1g1", G1, F1},  // rook on the king's target
        {"r4k1r/8/8/8/8/8/8/R4K1R b KQkq - 0 1", "f8h8", G8, F8},        // one step, black
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", C1, D1},        // the classic squares
    };
    for (const Case& c : cases) {
        Board board = board960(c.fen);
        const PieceColor side = board.sideToMove;
        // playMoves returns how many moves of the text it played, so 1 means the castling was
        // accepted.
        ASSERT_EQ(board.playMoves(c.move), 1) << c.fen << " " << c.move;
        EXPECT_EQ(board.squares[c.king], makePiece[side][KING]) << c.move;
        EXPECT_EQ(board.squares[c.rook], makePiece[side][ROOK]) << c.move;
        // Counts the side's pieces on its own back rank: the lowest byte of the bitboard for
        // White, the highest for Black. Each row starts with a king and two rooks there, so 3
        // shows that none was lost or left behind. In "d1c1" king and rook trade squares, where
        // clearing a square after filling it would erase a piece.
        EXPECT_EQ(bitCount(board.colorPieces[side] & (side == WHITE ? 0xFFULL : 0xFF00000000000000ULL)), 3) << c.move;
        // One castling uses up both rights, although the other rook has not moved.
        EXPECT_EQ(board.castleRights[side], NO_CASTLE) << c.move;
        EXPECT_TRUE(board.hasCastled[side]) << c.move;
        EXPECT_TRUE(board_test::invariantsHold(board)) << c.move;
    }
}

TEST(Chess960, CastlingIsRefusedOrAllowedByThePathAlone) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
        const char* why;
    };
    // The king may not start on, cross or reach an attacked square, while the rook may cross one,
    // as with f1 under the bishop on a6. In the first row the king stays on c1 and the rook goes
    // from b1 to d1; c1 is not attacked beforehand, and only lifting the rook opens the rank to
    // the queen on a1. Attacks therefore have to be judged with the rook gone.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/qRK4R w HB - 0 1", "c1b1", false, "the rook shields the king from the queen on a1"},
        {"4k3/8/8/8/8/8/8/qRK4R w HB - 0 1", "c1h1", true, "the other side is free"},
        {"6k1/8/b7/8/8/8/8/6KR w K - 0 1", "g1h1", true, "only the rook crosses the attacked f1"},
        {"6k1/8/8/8/8/8/8/r4K1R w K - 0 1", "f1h1", false, "the king starts in check"},
        {"4k3/8/8/8/8/8/4n3/RK5R w HA - 0 1", "b1a1", false, "the knight on e2 guards c1"},
        {"4k3/8/8/8/8/8/5n2/RK6 w A - 0 1", "b1a1", true, "the knight on f2 guards only the rook's d1"},
        {"4k3/8/8/8/8/8/8/RK1n3R w HA - 0 1", "b1a1", false, "d1, the rook's target, is taken"},
        {"4k3/8/8/8/8/8/8/RKn4R w HA - 0 1", "b1h1", false, "c1 on the king's way is taken"},
        {"4k3/8/8/8/8/8/6r1/1R2K1R1 w KQ - 0 1", "e1g1", false, "g1, the king's target, is attacked"},
        {"4k3/8/8/8/8/8/6r1/1R2K1R1 w KQ - 0 1", "e1b1", true, "the queen side is safe"},
    };
    for (const Case& c : cases) {
        Board board = board960(c.fen);
        EXPECT_EQ(hasText(legalTexts(board), c.move), c.legal) << c.fen << " " << c.move << ": " << c.why;
    }
}

// The three spellings of one position's rights give the same board, and the FEN written back
// reads as that board again.
TEST(Chess960, CastlingNotationsRoundTrip) {
    struct Case {
        const char* placement;
        std::vector<const char*> fields;  // all meaning the same rights
        const char* written;
    };
    // K and Q mean the outermost rook on their side of the king, a file letter the rook on that
    // file. With rooks on g1 and h1, "GAga" holds the inner rook, which K cannot express, so it is
    // written "GQgq"; the a-file rook is outermost and becomes Q. The same placement with "HAha"
    // is written "KQkq". Likewise "Bh" becomes "Bk", because White has another rook on a1, outside
    // the one on b1.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", {"KQkq", "HAha", "AHah", "qkQK"}, "KQkq"},
        {"bbrknnqr/pppppppp/8/8/8/8/PPPPPPPP/BBRKNNQR w", {"KQkq", "HChc", "CHch"}, "KQkq"},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w", {"GAga", "AGag"}, "GQgq"},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w", {"KQkq", "HAha"}, "KQkq"},
        {"1r2k1rr/8/8/8/8/8/8/RR2K1R1 b", {"Bh", "Bk"}, "Bk"},
        {"1r2k1rr/8/8/8/8/8/8/RR2K1R1 b", {"Bg"}, "Bg"},
        {"4k3/8/8/8/8/8/8/qRK4R w", {"HB", "KQ", "KB", "HQ"}, "KQ"},
        {"2rk2r1/pppppppp/8/8/8/8/PPPPPPPP/2RK2R1 b", {"Kq", "Gc"}, "Kq"},
    };
    for (const Case& c : cases) {
        Board first = board960(std::string(c.placement) + " " + c.fields[0] + " - 0 1");
        // If the first spelling were read as no rights at all, the others could agree with it and
        // prove nothing.
        EXPECT_NE(first.castleRights[WHITE] | first.castleRights[BLACK], NO_CASTLE) << c.placement;
        for (const char* field : c.fields) {
            const Board other = board960(std::string(c.placement) + " " + field + " - 0 1");
            EXPECT_TRUE(board_test::sameBoard(other, first)) << c.placement << " " << field;
            for (const PieceColor side : {WHITE, BLACK}) {
                // In castling.rook the second index is 0 for the king side and 1 for the queen
                // side.
                for (int i = 0; i < 2; ++i) {
                    const CastleRight r = i == 0 ? KING_SIDE_CASTLE : QUEEN_SIDE_CASTLE;
                    // sameBoard compares the rights but not the castling squares, so a right tied
                    // to g1 instead of h1 has to be caught here. Only held rights are compared,
                    // since a rook square matters only with its right.
                    if (first.castleRights[side] & r) {
                        EXPECT_EQ(other.castling.rook[side][i], first.castling.rook[side][i]) << field;
                    }
                }
            }
        }
        const std::string written = first.toFen(1);
        EXPECT_EQ(written, std::string(c.placement) + " " + c.written + " - 0 1");
        Board back = board960(written);
        EXPECT_TRUE(board_test::sameBoard(back, first)) << written;
        // Equal counts three plies deep show that the rights read back also play alike.
        EXPECT_EQ(legalPerft(back, 3), legalPerft(first, 3)) << written;
    }
}

// toFen takes the full-move number from its caller, hence the 3, 4 and 40 handed in here; the
// half-move clock comes from the board.
TEST(Chess960, ToFenWritesEveryFieldBack) {
    Board board;
    board.loadFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CastlingMode::STANDARD);
    ASSERT_EQ(board.playMoves("e2e4 g8f6 e4e5 d7d5"), 4);
    // The last ply, d7d5, passes the white pawn on e5, so d6 is written as the en passant square
    // and the clock is 0.
    EXPECT_EQ(board.toFen(3), "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
    ASSERT_EQ(board.playMoves("e1e2 h8g8"), 2);
    // e1e2 costs White both rights and h8g8 costs Black the king side, which leaves "q". Both are
    // quiet moves by pieces, so the clock reads 2 and the en passant square is gone.
    EXPECT_EQ(board.toFen(4), "rnbqkbr1/ppp1pppp/5n2/3pP3/8/8/PPPPKPPP/RNBQ1BNR w q - 2 4");
    Board empty;
    empty.loadFromFen("8/8/8/3k4/8/8/8/4K3 b - - 12 40", CastlingMode::STANDARD);
    EXPECT_EQ(empty.toFen(40), "8/8/8/3k4/8/8/8/4K3 b - - 12 40");
}

// tarnwick's reading stays as it was: letters found anywhere, file letters mean nothing; the
// standard mode reads every letter on its own but keeps the classic squares.
TEST(Chess960, ClassicAndStandardModesKeepTheClassicSquares) {
    struct Case {
        const char* fen;
        CastlingMode mode;
        CastleRight white;
        CastleRight black;
    };
    // The same field differs by mode: "QKqk" gives only the king side in CLASSIC but both sides in
    // STANDARD, and "KQkq" with the king on b1 gives nothing in STANDARD but both sides in
    // CHESS960. A right is dropped when the named file holds no rook or when the side does not
    // have exactly one king, on its back rank; the other colour keeps its rights.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", CastlingMode::CLASSIC, NO_CASTLE, NO_CASTLE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QKqk - 0 1", CastlingMode::CLASSIC, KING_SIDE_CASTLE,
         KING_SIDE_CASTLE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", CastlingMode::STANDARD, BOTH_SIDE_CASTLE,
         BOTH_SIDE_CASTLE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QKqk - 0 1", CastlingMode::STANDARD, BOTH_SIDE_CASTLE,
         BOTH_SIDE_CASTLE},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", CastlingMode::STANDARD, NO_CASTLE, NO_CASTLE},
        {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", CastlingMode::CHESS960, BOTH_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"rk5r/8/8/8/8/8/8/RK5R w CDcd - 0 1", CastlingMode::CHESS960, NO_CASTLE, NO_CASTLE},  // no rook there
        {"rk5r/8/8/8/8/8/8/RK5R w Bb - 0 1", CastlingMode::CHESS960, NO_CASTLE, NO_CASTLE},    // the king's file
        {"1k5r/8/8/8/8/8/8/1K5R w KQkq - 0 1", CastlingMode::CHESS960, KING_SIDE_CASTLE, KING_SIDE_CASTLE},
        {"rk5r/8/8/8/8/8/8/R6R w KQkq - 0 1", CastlingMode::CHESS960, NO_CASTLE, BOTH_SIDE_CASTLE},  // king away
        {"rk5r/8/8/8/8/8/K7/RK5R w KQkq - 0 1", CastlingMode::CHESS960, NO_CASTLE, BOTH_SIDE_CASTLE},  // two kings
    };
    for (const Case& c : cases) {
        Board board;
        board.loadFromFen(c.fen, c.mode);
        EXPECT_EQ(board.castleRights[WHITE], c.white) << c.fen << " mode " << static_cast<int>(c.mode);
        EXPECT_EQ(board.castleRights[BLACK], c.black) << c.fen << " mode " << static_cast<int>(c.mode);
        EXPECT_TRUE(board_test::invariantsHold(board)) << c.fen;
    }
    // The classic and standard modes write castling as the king's two-square move, Chess960 as
    // the king taking its rook.
    Board classic = board_test::boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Board standard;
    standard.loadFromFen("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", CastlingMode::STANDARD);
    Board chess960 = board960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_TRUE(hasText(legalTexts(classic), "e1g1") && hasText(legalTexts(classic), "e1c1"));
    EXPECT_TRUE(hasText(legalTexts(standard), "e1g1") && hasText(legalTexts(standard), "e1c1"));
    EXPECT_TRUE(hasText(legalTexts(chess960), "e1h1") && hasText(legalTexts(chess960), "e1a1"));
    // The rook form replaces the two-square form; listing both would offer one castling twice.
    EXPECT_FALSE(hasText(legalTexts(chess960), "e1g1") || hasText(legalTexts(chess960), "e1c1"));
    // On the classic squares the modes differ in how castling is written, not in what can be
    // played, so counts and keys must agree.
    EXPECT_EQ(legalPerft(classic, 3), legalPerft(chess960, 3));
    EXPECT_EQ(classic.key, chess960.key);
}

// Random set-ups with kings and rooks on and off the back ranks and castling fields of any
// letters, read in every mode: each reads back from its own FEN as the same board, and every
// generated move is made and taken back exactly.
TEST(Chess960, RandomSetUpsReadBackAndTakeBackExactly) {
    // A fixed start value gives the same set-ups on each run, so a failing FEN can be met again.
    uint64_t state = 960;
    auto below = [&](int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator of this kind repeat after short periods, so the upper 31 are
        // used. The result lies between 0 and n - 1.
        return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
    };
    // Writes one rank: a file is empty with a chance of one in three, otherwise it takes a letter
    // from pieces, where repeats raise the odds. In "rrrkbnq" three picks in seven are a rook.
    // Rook, two blanks, king, four blanks comes out as "R2K4", and an empty rank as "8".
    auto row = [&](const char* pieces) {
        std::string out;
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = below(3) == 0 ? '1' : pieces[below(static_cast<int>(std::strlen(pieces)))];
            if (c == '1') {
                ++gap;
                continue;
            }
            if (gap > 0) out += static_cast<char>('0' + gap);
            gap = 0;
            out += c;
        }
        // Blanks at the end of the rank have no piece after them to write their number, and
        // without it the rank would fall short of eight files.
        if (gap > 0) out += static_cast<char>('0' + gap);
        return out;
    };
    const CastlingMode modes[] = {CastlingMode::CLASSIC, CastlingMode::STANDARD, CastlingMode::CHESS960};
    for (int i = 0; i < 1500; ++i) {
        // Kings may be missing, doubled or stand on the fourth rank, so many of these castling
        // fields name rights that cannot be granted.
        std::string fen = row("rrrkbnq") + "/" + row("pppr") + "/8/8/" + row("PRKpn") + "/8/" + row("PPPR") + "/" +
                          row("RRRKBNQ") + (below(2) ? " w " : " b ");
        std::string field;
        // Up to five letters, repeats allowed; 22 is the length of the literal and has to follow
        // it. "-" and "x" bring in characters that name no rook.
        for (int n = below(6); n > 0; --n) field += "KQkqABCDEFGHabcdefgh-x"[below(22)];
        fen += field.empty() ? "-" : field;
        // The fifth rank is always empty here, so d6 is an en passant square with no pawn behind
        // it, and the reader has to cope with that.
        fen += below(4) == 0 ? " d6 3 17" : " - 0 1";
        for (const CastlingMode mode : modes) {
            Board board;
            board.loadFromFen(fen, mode);
            ASSERT_TRUE(board_test::invariantsHold(board)) << fen;
            Board back;
            // sameBoard compares moveCounter too, so the counter itself goes out as the move
            // number. Reading back uses the same mode, because the letters mean different things
            // in each.
            back.loadFromFen(board.toFen(board.moveCounter), mode);
            ASSERT_TRUE(board_test::sameBoard(back, board)) << fen << " -> " << board.toFen(board.moveCounter);
            const Board before = board;
            for (const Move& m : board_test::generatedMoves(board)) {
                MoveBackup backup;
                board.doMove(m, backup);
                ASSERT_TRUE(board_test::invariantsHold(board, KEY_HISTORY_SIZE - 1)) << fen << " " << moveToString(m);
                board.undoMove(backup);
                ASSERT_TRUE(board_test::sameBoard(board, before)) << fen << " " << moveToString(m);
            }
            // Done for 300 of the 1500 set-ups to save time. The count is ignored, as no expected
            // number exists; what matters is the comparison after it, that the board comes back
            // unchanged.
            if (i % 5 == 0) legalPerft(board, 2);
            ASSERT_TRUE(board_test::sameBoard(board, before)) << fen;
        }
    }
}

}  // namespace
