// Standard algebraic notation on the shared board: a table of positions where the notation is
// hard to get right (disambiguation, pins, promotions, en passant, check and mate marks,
// castling in both games), the lenient forms game files hold, and refusals.
#include "board/legal_moves.h"
#include "board/san.h"

#include "board_test_util.h"

namespace {

Board boardFor(const std::string& fen, bool chess960) {
    Board board;
    board.loadFromFen(fen, chess960 ? CastlingMode::CHESS960 : CastlingMode::STANDARD);
    return board;
}

Move legalMove(const Board& board, const std::string& uci) {
    for (const Move& m : LegalMoves(board)) {
        if (moveToString(m) == uci) return m;
    }
    ADD_FAILURE() << uci << " is not legal in " << board.toFen(1);
    return EMPTY_MOVE;
}

struct WrittenCase {
    const char* fen;
    bool chess960;
    const char* uci;
    const char* san;
};

const WrittenCase WRITTEN[] = {
    {START_POSITION_FEN, false, "g1f3", "Nf3"},
    {START_POSITION_FEN, false, "e2e4", "e4"},
    // Two knights reach d2: the file tells them apart.
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", false, "b1d2", "Nbd2"},
    // Two rooks on the a-file: the rank.
    {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", false, "a1a3", "R1a3"},
    {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", false, "a5a3", "R5a3"},
    // One queen shares the file, another the rank: both.
    {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "a1b2", "Qa1b2"},
    // The other knight is pinned, so it cannot go there and is not named.
    {"4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1", false, "b1c3", "Nc3"},
    // Promotions, with check, to a knight without it, capturing with mate.
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e7e8q", "e8=Q+"},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e7e8n", "e8=N"},
    {"3r2k1/4Pppp/8/8/8/8/8/K7 w - - 0 1", false, "e7d8q", "exd8=Q#"},
    {"3r2k1/4Pppp/8/8/8/8/8/K7 w - - 0 1", false, "e7e8r", "e8=R+"},
    // En passant takes onto an empty square.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", "exd6"},
    // Castling, and castling with check from the rook.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "O-O"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8c8", "O-O-O"},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", "O-O+"},
    // Chess960: the king takes its own rook, written as castling all the same.
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1h1", "O-O"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1a1", "O-O-O"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1c1", "Kc1"},
    // A mate, and a move that stalemates (no mark).
    {"k7/2K5/8/8/8/8/8/2R5 w - - 0 1", false, "c1a1", "Ra1#"},
    {"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1", false, "b1b6", "Qb6"},
    // Pawn captures from two files onto one square.
    {"4k3/8/8/2p1p3/3P4/8/8/4K3 b - - 0 1", false, "c5d4", "cxd4"},
    {"4k3/8/8/2p1p3/3P4/8/8/4K3 b - - 0 1", false, "e5d4", "exd4"},
};

TEST(San, WritesTheHardCases) {
    for (const WrittenCase& c : WRITTEN) {
        const Board board = boardFor(c.fen, c.chess960);
        EXPECT_EQ(moveToSan(board, legalMove(board, c.uci)), c.san) << c.fen << " " << c.uci;
        Move read = EMPTY_MOVE;
        EXPECT_EQ(sanToMove(board, c.san, read), SanStatus::OK) << c.fen << " " << c.san;
        EXPECT_EQ(moveToString(read), c.uci) << c.fen << " " << c.san;
    }
}

struct ReadCase {
    const char* fen;
    bool chess960;
    const char* text;
    SanStatus status;
    const char* uci;  // the move read, when OK
};

const ReadCase READ[] = {
    // Marks stuck to the move, wrong or missing check marks, long and coordinate forms.
    {START_POSITION_FEN, false, "Nf3!?", SanStatus::OK, "g1f3"},
    {START_POSITION_FEN, false, "Nf3+", SanStatus::OK, "g1f3"},
    {START_POSITION_FEN, false, "Ng1f3", SanStatus::OK, "g1f3"},
    {START_POSITION_FEN, false, "Ng1-f3", SanStatus::OK, "g1f3"},
    {START_POSITION_FEN, false, "e2e4", SanStatus::OK, "e2e4"},
    {START_POSITION_FEN, false, "e2-e4", SanStatus::OK, "e2e4"},
    {START_POSITION_FEN, false, "g1f3", SanStatus::OK, "g1f3"},
    {START_POSITION_FEN, false, "Pe4", SanStatus::OK, "e2e4"},
    // Refusals: no such move here, no move at all.
    {START_POSITION_FEN, false, "Nd2", SanStatus::ILLEGAL, ""},
    {START_POSITION_FEN, false, "Ke2", SanStatus::ILLEGAL, ""},
    {START_POSITION_FEN, false, "O-O", SanStatus::ILLEGAL, ""},
    {START_POSITION_FEN, false, "e5", SanStatus::ILLEGAL, ""},
    {START_POSITION_FEN, false, "Nbd2", SanStatus::ILLEGAL, ""},
    {START_POSITION_FEN, false, "", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "e9", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "Xe4", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "Nf3f3f3", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "--", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "1-0", SanStatus::MALFORMED, ""},
    {START_POSITION_FEN, false, "Ke4=Q", SanStatus::MALFORMED, ""},
    // Ambiguity, and what settles it.
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", false, "Nd2", SanStatus::AMBIGUOUS, ""},
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", false, "N1d2", SanStatus::OK, "b1d2"},
    {"rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq - 0 1", false, "Nfd2", SanStatus::OK, "f3d2"},
    {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "Qab2", SanStatus::AMBIGUOUS, ""},
    {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "Q1b2", SanStatus::AMBIGUOUS, ""},
    {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "Qcb2", SanStatus::OK, "c1b2"},
    // Promotions: the piece is needed, in any of the common forms.
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e8", SanStatus::AMBIGUOUS, ""},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e8Q", SanStatus::OK, "e7e8q"},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e8=q", SanStatus::OK, "e7e8q"},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e8N", SanStatus::OK, "e7e8n"},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e7e8b", SanStatus::OK, "e7e8b"},
    {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e8=K", SanStatus::MALFORMED, ""},
    // En passant with its suffix, and the old form without "x".
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "exd6e.p.", SanStatus::OK, "e5d6"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "exd6ep", SanStatus::OK, "e5d6"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "ed6", SanStatus::OK, "e5d6"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", false, "exd6", SanStatus::ILLEGAL, ""},
    // Castling with zeros, in lower case, as the king's move.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "0-0", SanStatus::OK, "e1g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "0-0-0", SanStatus::OK, "e1c1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "o-o+", SanStatus::OK, "e1g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "Kg1", SanStatus::OK, "e1g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, "O-O", SanStatus::ILLEGAL, ""},
    // Chess960: castling as the king taking its rook or going to its target; a king's step
    // onto the same square as the castling king is the step.
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "O-O", SanStatus::OK, "b1h1"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "0-0-0", SanStatus::OK, "b1a1"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "Kxh1", SanStatus::OK, "b1h1"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "Kg1", SanStatus::OK, "b1h1"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "Kc1", SanStatus::OK, "b1c1"},
    {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "Kxa1", SanStatus::OK, "b1a1"},
};

TEST(San, ReadsLenientFormsAndRefusesTheRest) {
    for (const ReadCase& c : READ) {
        const Board board = boardFor(c.fen, c.chess960);
        Move read = EMPTY_MOVE;
        EXPECT_EQ(sanToMove(board, c.text, read), c.status) << c.fen << " \"" << c.text << "\"";
        if (c.status == SanStatus::OK) {
            EXPECT_EQ(moveToString(read), c.uci) << c.fen << " " << c.text;
        }
    }
}

// Any text at all must come back with an answer and leave the board as it was.
TEST(San, ArbitraryTextLeavesTheBoardAlone) {
    const Board board = boardFor("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false);
    const Board before = board;
    const char* texts[] = {"\xff\xfe", "Q", "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", "x", "=", "+#!?", "e.p.",
                           "O-O-O-O", "a1a1a1", "h8=", "Pe4", "Ke1e1", "0", "\t"};
    for (const char* text : texts) {
        Move read = EMPTY_MOVE;
        const SanStatus status = sanToMove(board, text, read);
        EXPECT_NE(status, SanStatus::OK) << text;
    }
    EXPECT_TRUE(board_test::sameBoard(board, before));
}

}  // namespace
