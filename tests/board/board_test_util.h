// Helpers shared by the board tests: key set-up, move collection, whole-board comparison and
// the invariants every operation must keep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "board/move_list.h"

namespace board_test {

// The keys are fixed at compile time; the tests draw them again at start-up as the engines do,
// which leaves them as they are.
inline const bool keysDrawn = [] {
    initRandomGenerator();
    initializeZobristKeys();
    return true;
}();

inline Board boardFromFen(const std::string& fen) {
    Board board;
    board.loadFromFen(fen);
    return board;
}

inline std::vector<Move> listed(const MoveIterator& moves) {
    std::vector<Move> out;
    for (uint64_t i = 0; i < moves.list->size && i < MOVE_LIST_CAPACITY; ++i) out.push_back(moves.list->moves[i]);
    return out;
}

// Pseudo-legal moves of the side to move in generation order: captures, then the rest.
inline std::vector<Move> generatedMoves(const Board& board) {
    MoveIterator moves;
    board.generateCaptures(moves, board.sideToMove);
    board.generateNonCaptures(moves, board.sideToMove);
    return listed(moves);
}

inline std::vector<Move> captureMoves(const Board& board, PieceColor color) {
    MoveIterator moves;
    board.generateCaptures(moves, color);
    return listed(moves);
}

inline std::vector<Move> quietMoves(const Board& board, PieceColor color) {
    MoveIterator moves;
    board.generateNonCaptures(moves, color);
    return listed(moves);
}

inline std::vector<std::string> moveTexts(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const Move& m : moves) out.push_back(moveToString(m));
    return out;
}

inline std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

// Every member compared, key history up to the move counter included.
inline ::testing::AssertionResult sameBoard(const Board& a, const Board& b) {
    std::ostringstream diff;
    if (a.key != b.key) diff << " key";
    for (int p = 0; p < 13; ++p) {
        if (a.pieces[p] != b.pieces[p]) diff << " pieces[" << p << "]";
    }
    for (int c = 0; c < 2; ++c) {
        if (a.castleRights[c] != b.castleRights[c]) diff << " castleRights[" << c << "]";
        if (a.hasCastled[c] != b.hasCastled[c]) diff << " hasCastled[" << c << "]";
        if (a.colorPieces[c] != b.colorPieces[c]) diff << " colorPieces[" << c << "]";
    }
    if (a.enPassant != b.enPassant) diff << " enPassant";
    if (a.sideToMove != b.sideToMove) diff << " sideToMove";
    for (int s = 0; s < 64; ++s) {
        if (a.squares[s] != b.squares[s]) diff << " squares[" << s << "]";
    }
    if (a.moveCounter != b.moveCounter) {
        diff << " moveCounter";
    } else {
        for (int i = 0; i <= a.moveCounter && i < KEY_HISTORY_SIZE; ++i) {
            if (a.keyHistory[i] != b.keyHistory[i]) diff << " keyHistory[" << i << "]";
        }
    }
    if (a.halfMoveClock != b.halfMoveClock) diff << " halfMoveClock";
    if (a.chess960 != b.chess960) diff << " chess960";
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "boards differ in" << diff.str();
}

// What every operation must leave true, whatever text the board came from. A board at rest
// (set up from text) keeps its counter within MAX_GAME_COUNTER; moves made on top of it may
// go beyond, up to the history's end.
inline ::testing::AssertionResult invariantsHold(const Board& b, int32_t maxCounter = MAX_GAME_COUNTER) {
    std::ostringstream bad;
    Bitboard union_[2] = {0, 0};
    for (int s = 0; s < 64; ++s) {
        const Piece p = b.squares[s];
        if (p < WHITE_PAWN || p > EMPTY) {
            bad << " squares[" << s << "] out of range";
            continue;
        }
        for (int q = 0; q < 12; ++q) {
            const bool set = (b.pieces[q] >> s) & 1;
            if (set != (q == p)) bad << " pieces[" << q << "] disagrees at " << s;
        }
    }
    for (int q = 0; q < 12; ++q) union_[q / 6] |= b.pieces[q];
    if (b.pieces[EMPTY] != 0) bad << " pieces[EMPTY] not empty";
    if (union_[WHITE] != b.colorPieces[WHITE]) bad << " colorPieces[WHITE]";
    if (union_[BLACK] != b.colorPieces[BLACK]) bad << " colorPieces[BLACK]";
    if (b.key != b.generateKey()) bad << " key != generateKey";
    if (b.enPassant != NO_SQUARE && (b.enPassant < A1 || b.enPassant > H8)) bad << " enPassant out of range";
    if (b.moveCounter < 0 || b.moveCounter > maxCounter) bad << " moveCounter " << b.moveCounter;
    if (b.sideToMove != WHITE && b.sideToMove != BLACK) bad << " sideToMove";
    if (b.halfMoveClock < 0) bad << " halfMoveClock negative";
    for (int c = 0; c < 2; ++c) {
        if (b.castleRights[c] < NO_CASTLE || b.castleRights[c] > BOTH_SIDE_CASTLE) bad << " castleRights";
    }
    // A held right always has its king and rook at home, so castling never lifts a missing piece.
    for (const PieceColor c : {WHITE, BLACK}) {
        if (b.castleRights[c] != NO_CASTLE && b.squares[b.castling.king[c]] != makePiece[c][KING]) {
            bad << " right of colour " << c << " without its king";
        }
        for (const CastleRight r : {KING_SIDE_CASTLE, QUEEN_SIDE_CASTLE}) {
            if ((b.castleRights[c] & r) && b.squares[b.castling.rook[c][castlingSideIndex(r)]] != makePiece[c][ROOK]) {
                bad << " right " << r << " of colour " << c << " without its rook";
            }
        }
    }
    if (bad.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "invariants broken:" << bad.str();
}

struct PerftRow {
    std::string fen;
    int depth;
    uint64_t nodes;
};

// Rows of a perft table of the test data (perft.tsv, chess960_perft.tsv); the first line is the
// header.
inline std::vector<PerftRow> perftRows(const std::string& file = "perft.tsv") {
    std::vector<PerftRow> rows;
    std::ifstream in(std::string(TARNWICK_TEST_DATA) + "/" + file);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        rows.push_back({line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)),
                        std::stoull(line.substr(b + 1))});
    }
    return rows;
}

// Random placements of any number of kings and pawns anywhere, with castling and en-passant
// fields that the reader keeps only when they fit.
inline std::string randomFen(std::mt19937& rng) {
    static const char pieces[] = "PNBRQKpnbrqkKkPp";
    std::string placement;
    for (int rank = 0; rank < 8; ++rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            if (rng() % 3 != 0) {
                ++empty;
                continue;
            }
            if (empty) placement += static_cast<char>('0' + empty);
            empty = 0;
            placement += pieces[rng() % 16];
        }
        if (empty) placement += static_cast<char>('0' + empty);
        if (rank < 7) placement += '/';
    }
    static const char* const castling[] = {"KQkq", "-", "Kq", "k"};
    static const char* const passed[] = {"-", "e3", "d6", "c6", "f3"};
    return placement + (rng() % 2 ? " w " : " b ") + castling[rng() % 4] + " " + passed[rng() % 5] + " 0 1";
}

// Calls visit(board) on the four perft starting positions and `randomStarts` random placements,
// and on every position of a random walk of up to `plies` generated moves from each. Any
// generated move is played, legal or not, so the walk reaches positions with a king in capture
// as well as ordinary ones.
template <typename Visit>
void forRandomPositions(uint32_t seed, int randomStarts, int plies, Visit&& visit) {
    std::mt19937 rng(seed);
    std::vector<std::string> starts = {
        START_POSITION_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    for (int i = 0; i < randomStarts; ++i) starts.push_back(randomFen(rng));
    for (const std::string& fen : starts) {
        Board board = boardFromFen(fen);
        for (int ply = 0; ply <= plies; ++ply) {
            visit(static_cast<const Board&>(board));
            const std::vector<Move> moves = generatedMoves(board);
            if (moves.empty()) break;
            MoveBackup backup;
            board.doMove(moves[rng() % moves.size()], backup);
        }
    }
}

// Rows above this many leaves run in the slow suite.
constexpr uint64_t SLOW_PERFT_NODES = 20000000;

}  // namespace board_test
