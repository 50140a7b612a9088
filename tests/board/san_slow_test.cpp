// Standard algebraic notation over random games: in every position reached, every legal move
// is written, the texts of one position all differ, and each reads back to its own move; the
// check and mate marks agree with the position after the move.
#include <map>
#include <random>
#include <set>

#include "board/legal_moves.h"
#include "board/san.h"
#include "board_test_util.h"

namespace {


// Checks every legal move of the position; counts what kinds of move were seen.
void checkPosition(const Board& board, std::map<std::string, int>& seen) {
    std::set<std::string> texts;
    for (const Move& m : LegalMoves(board)) {
        const std::string san = moveToSan(board, m);
        ASSERT_TRUE(texts.insert(san).second) << board.toFen(1) << " writes " << san << " twice";
        Move read = EMPTY_MOVE;
        ASSERT_EQ(sanToMove(board, san, read), SanStatus::OK) << board.toFen(1) << " " << san;
        ASSERT_TRUE(read.sameMove(m)) << board.toFen(1) << " " << san << " read as " << moveToString(read);

        Board after = board;
        MoveBackup backup;
        after.doMove(m, backup);
        const bool check = after.isAttacked(after.sideToMove, KING);
        const bool mate = check && !after.hasLegalMove();
        ASSERT_EQ(san.back() == '#', mate) << board.toFen(1) << " " << san;
        ASSERT_EQ(san.back() == '+', check && !mate) << board.toFen(1) << " " << san;
        if (san.rfind("O-O", 0) == 0) ++seen["castling"];
        if (san.find('=') != std::string::npos) ++seen["promotion"];
        if (mate) ++seen["mate"];
        std::string plain;  // the piece letter, the naming part and the target square
        for (const char c : san) {
            if (c != 'x' && c != '+' && c != '#') plain += c;
        }
        if (std::string("NBRQ").find(san[0]) != std::string::npos && plain.size() > 3) ++seen["disambiguated"];
        if (board.squares[m.to] == EMPTY && pieceType[board.squares[m.from]] == PAWN &&
            squareFile[m.from] != squareFile[m.to]) {
            ++seen["en passant"];
        }
    }
}

void playRandomGames(Board start, uint64_t seed, int games, std::map<std::string, int>& seen) {
    std::mt19937_64 random(seed);
    for (int g = 0; g < games; ++g) {
        Board board = start;
        for (int ply = 0; ply < 300; ++ply) {
            checkPosition(board, seen);
            if (::testing::Test::HasFatalFailure()) return;
            const LegalMoves legal(board);
            if (legal.empty()) break;
            MoveBackup backup;
            board.doMove(legal[random() % legal.size()], backup);
        }
    }
}

TEST(SanRoundTrip, EveryMoveOfRandomGamesReadsBackToItself) {
    std::map<std::string, int> seen;
    Board start;
    start.setStartPosition(CastlingMode::STANDARD);
    playRandomGames(start, 1, 300, seen);
    // Random play reaches the rare moves too; without them the round trip would prove little.
    for (const char* kind : {"castling", "promotion", "mate", "disambiguated", "en passant"}) {
        EXPECT_GT(seen[kind], 0) << kind;
    }
}

TEST(SanRoundTrip, Chess960GamesFromEveryTablePosition) {
    std::map<std::string, int> seen;
    std::set<std::string> fens;
    for (const board_test::PerftRow& row : board_test::perftRows("chess960_perft.tsv")) fens.insert(row.fen);
    ASSERT_FALSE(fens.empty());
    uint64_t seed = 7;
    for (const std::string& fen : fens) {
        Board start;
        start.loadFromFen(fen, CastlingMode::CHESS960);
        playRandomGames(start, seed++, 6, seen);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(seen["castling"], 0);
}

}  // namespace
