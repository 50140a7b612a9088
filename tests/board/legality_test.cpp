// The legality test before a move is made, and legal perft that counts its last ply with it,
// against the make-and-test path they replace, on ordinary and on malformed positions.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "board_test_util.h"

namespace {

namespace fs = std::filesystem;

// The legal perft this board had before its last ply was counted without making moves: every
// generated move made, and kept when the mover's king (the lowest one, if several) is not
// attacked afterwards.
uint64_t referencePerft(Board& board, int depth) {
    if (depth <= 0) return 1;
    const PieceColor side = board.sideToMove;
    uint64_t leaves = 0;
    for (const Move& m : board_test::generatedMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        if (!board.isAttacked(side, KING)) leaves += referencePerft(board, depth - 1);
        board.undoMove(backup);
    }
    return leaves;
}

// isLegal agrees with make-and-test on every generated move, and the count with the sum.
::testing::AssertionResult movesAgree(Board& board) {
    const PieceColor side = board.sideToMove;
    LegalityInfo info;
    board.prepareLegality(info);
    uint64_t legal = 0;
    for (const Move& m : board_test::generatedMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        const bool expected = !board.isAttacked(side, KING);
        board.undoMove(backup);
        if (board.isLegal(m, info) != expected) {
            return ::testing::AssertionFailure() << moveToString(m) << " judged " << (expected ? "illegal" : "legal");
        }
        legal += expected ? 1 : 0;
    }
    if (board.countLegalMoves() != legal) {
        return ::testing::AssertionFailure() << "count " << board.countLegalMoves() << " instead of " << legal;
    }
    return ::testing::AssertionSuccess();
}

// Depths 1 to 3 of both perfts, and the board left as it was.
void comparePerfts(const std::string& fen, int maxDepth = 3) {
    Board board = board_test::boardFromFen(fen);
    const Board before = board;
    EXPECT_TRUE(movesAgree(board)) << fen;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        Board reference = board;
        EXPECT_EQ(legalPerft(board, depth), referencePerft(reference, depth)) << fen << " depth " << depth;
    }
    EXPECT_TRUE(board_test::sameBoard(board, before)) << fen;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::is_directory(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(Legality, PerftTablePositionsMatchMakeAndTest) {
    const std::vector<board_test::PerftRow> rows = board_test::perftRows();
    ASSERT_FALSE(rows.empty());
    for (const board_test::PerftRow& row : rows) comparePerfts(row.fen);
}

TEST(Legality, MalformedPositionsMatchMakeAndTest) {
    const std::vector<std::string> fens = {
        // No king, several kings, the side not to move in check, kings side by side.
        "8/8/8/3q4/8/8/8/R3K3 b Q - 0 1",
        "4k3/8/8/8/8/8/3PPP2/RNBQ1BNR w - - 0 1",
        "k6K/8/8/8/8/8/8/K6k w - - 0 1",
        "r3k2r/8/8/2K5/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 extra",
        "4k3/4r3/8/8/8/8/8/4K3 b - - 0 1",
        "3k4/8/8/8/8/8/3r4/3K4 b - - 0 1",
        "8/8/8/3kK3/8/8/8/8 w - - 0 1",
        "8/8/8/3kK3/8/8/8/8 b - - 0 1",
        // Pinned and checked pieces, en passant that uncovers a rank or a diagonal.
        "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
        "8/8/8/1K1pP2q/8/8/8/7k w - d6 0 1",
        "7k/8/8/3pP3/8/8/8/K6B b - e3 0 1",
        "4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1",
        "8/8/3k4/3pP3/8/8/8/K7 w - d6 0 1",
        "r3k2r/8/8/8/8/8/8/R3K1qR w KQkq - 0 1",
        "r3k2r/8/8/8/8/5n2/8/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
        "4k3/8/b7/8/8/8/8/R3K2R w KQ - 0 1",
        // Crowds, pawns on the end ranks, promotions under pins.
        "QQQQQQQQ/Q6Q/Q6Q/Q6Q/qQ5Q/qK5Q/Q6Q/QQQQQQQQ w - - 0 1",
        "PPPPPPPP/8/8/3k4/8/8/3K4/pppppppp w - - 0 1",
        "PPPPPPPP/8/8/3k4/8/8/3K4/pppppppp b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
        "1r5k/P7/8/8/8/8/8/K7 w - - 0 1",
        "k7/1P6/8/8/8/8/8/7K w - - 0 1 q",
        "rnbqkbnr/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const std::string& fen : fens) comparePerfts(fen);
    // Every FEN the fuzzers ever turned up or start from.
    for (const std::string& fen : filesIn(fs::path(TARNWICK_TEST_DATA) / "fuzz_regressions" / "fen")) comparePerfts(fen);
    for (const std::string& fen : filesIn(fs::path(TARNWICK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "fen")) {
        comparePerfts(fen, 2);
    }
}

TEST(Legality, RandomPositionsAndRandomPlayMatchMakeAndTest) {
    std::mt19937 rng(20261221);
    std::vector<std::string> starts = {
        START_POSITION_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    for (int i = 0; i < 300; ++i) starts.push_back(board_test::randomFen(rng));
    for (const std::string& fen : starts) {
        Board board = board_test::boardFromFen(fen);
        // Any generated move may be played, legal or not: the walk reaches positions with a
        // king in capture as well as ordinary ones.
        for (int ply = 0; ply < 40; ++ply) {
            ASSERT_TRUE(movesAgree(board)) << fen << " after " << ply << " plies";
            if (ply % 10 == 5) {
                Board copy = board;
                Board reference = board;
                ASSERT_EQ(legalPerft(copy, 2), referencePerft(reference, 2)) << fen << " after " << ply;
            }
            const std::vector<Move> moves = board_test::generatedMoves(board);
            if (moves.empty()) break;
            MoveBackup backup;
            board.doMove(moves[rng() % moves.size()], backup);
        }
    }
}

}  // namespace
