// Fixed lookup tables on which generation, making moves, evaluation and ordering index,
// and the three bit operations. All are built at compile time and never written.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "board/types.h"

// One character per Piece code; the alphabet of FEN placement and of the diagram.
inline constexpr char pieceChar[] = "PNBRQKpnbrqk ";

namespace tables_detail {

constexpr bool onBoard(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

constexpr Bitboard bitAt(int file, int rank) {
    return onBoard(file, rank) ? (Bitboard(1) << (rank * 8 + file)) : 0;
}

template <typename F>
constexpr std::array<Bitboard, 64> perSquare(F f) {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = f(s % 8, s / 8, s);
    return out;
}

// Squares reached from (file, rank) by repeating a step, the origin excluded.
constexpr Bitboard ray(int file, int rank, int df, int dr) {
    Bitboard b = 0;
    for (int f = file + df, r = rank + dr; onBoard(f, r); f += df, r += dr) b |= bitAt(f, r);
    return b;
}

constexpr std::array<std::array<Bitboard, 64>, 2> buildPawnMoves() {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int s = 0; s < 64; ++s) {
        int file = s % 8, rank = s / 8;
        out[WHITE][s] = bitAt(file, rank + 1) | bitAt(file - 1, rank + 1) | bitAt(file + 1, rank + 1) |
                        (rank == 1 ? bitAt(file, rank + 2) : 0);
        out[BLACK][s] = bitAt(file, rank - 1) | bitAt(file - 1, rank - 1) | bitAt(file + 1, rank - 1) |
                        (rank == 6 ? bitAt(file, rank - 2) : 0);
    }
    return out;
}

}  // namespace tables_detail

inline constexpr std::array<Bitboard, 64> squareToBitboard =
    tables_detail::perSquare([](int, int, int s) { return Bitboard(1) << s; });

inline constexpr std::array<int32_t, 64> squareRank = [] {
    std::array<int32_t, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = s / 8;
    return out;
}();

inline constexpr std::array<int32_t, 64> squareFile = [] {
    std::array<int32_t, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = s % 8;
    return out;
}();

// Square names "a1".."h8"; there is no entry for NO_SQUARE.
extern const std::array<std::string, 64> squareToString;

inline constexpr PieceColor pieceColor[13] = {WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, BLACK,
                                              BLACK, BLACK, BLACK, BLACK, BLACK, COLOR_NONE};

inline constexpr PieceType pieceType[13] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, PAWN,
                                            KNIGHT, BISHOP, ROOK, QUEEN, KING, PIECETYPE_NONE};

inline constexpr Piece makePiece[3][7] = {
    {WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING, EMPTY},
    {BLACK_PAWN, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN, BLACK_KING, EMPTY},
    {EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}};

inline constexpr int32_t pieceValue[13] = {100, 318, 325, 520, 975, 10000, 100,
                                           318, 325, 520, 975, 10000, 0};

inline constexpr int32_t castleRightIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

inline constexpr std::array<std::array<Bitboard, 64>, 2> pawnMoves = tables_detail::buildPawnMoves();

inline constexpr std::array<Bitboard, 64> knightMoves = tables_detail::perSquare([](int f, int r, int) {
    using tables_detail::bitAt;
    return bitAt(f + 1, r + 2) | bitAt(f + 2, r + 1) | bitAt(f + 2, r - 1) | bitAt(f + 1, r - 2) |
           bitAt(f - 1, r - 2) | bitAt(f - 2, r - 1) | bitAt(f - 2, r + 1) | bitAt(f - 1, r + 2);
});

inline constexpr std::array<Bitboard, 64> kingMoves = tables_detail::perSquare([](int f, int r, int) {
    using tables_detail::bitAt;
    return bitAt(f - 1, r - 1) | bitAt(f, r - 1) | bitAt(f + 1, r - 1) | bitAt(f - 1, r) | bitAt(f + 1, r) |
           bitAt(f - 1, r + 1) | bitAt(f, r + 1) | bitAt(f + 1, r + 1);
});

inline constexpr std::array<Bitboard, 64> rankMask = tables_detail::perSquare(
    [](int f, int r, int) { return tables_detail::ray(f, r, 1, 0) | tables_detail::ray(f, r, -1, 0); });

inline constexpr std::array<Bitboard, 64> fileMask = tables_detail::perSquare(
    [](int f, int r, int) { return tables_detail::ray(f, r, 0, 1) | tables_detail::ray(f, r, 0, -1); });

// The a1-h8 direction.
inline constexpr std::array<Bitboard, 64> diagonalMask = tables_detail::perSquare(
    [](int f, int r, int) { return tables_detail::ray(f, r, 1, 1) | tables_detail::ray(f, r, -1, -1); });

// The h1-a8 direction.
inline constexpr std::array<Bitboard, 64> antiDiagonalMask = tables_detail::perSquare(
    [](int f, int r, int) { return tables_detail::ray(f, r, -1, 1) | tables_detail::ray(f, r, 1, -1); });

// Capture squares of a pawn: the diagonal part of its move table.
inline constexpr std::array<std::array<Bitboard, 64>, 2> pawnCaptures = [] {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 64; ++s) out[c][s] = pawnMoves[c][s] & (diagonalMask[s] | antiDiagonalMask[s]);
    }
    return out;
}();

// The lines through the square, the square excluded: both diagonals; the file and the rank;
// all four, a queen's.
inline constexpr std::array<Bitboard, 64> diagonalLines = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = diagonalMask[s] | antiDiagonalMask[s];
    return out;
}();

inline constexpr std::array<Bitboard, 64> straightLines = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = fileMask[s] | rankMask[s];
    return out;
}();

inline constexpr std::array<Bitboard, 64> queenLines = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = diagonalLines[s] | straightLines[s];
    return out;
}();

// Squares that must be empty between king and rook, by colour and side.
inline constexpr Bitboard castleSquares[2][4] = {
    {0, 0x60ULL, 0xEULL, 0},
    {0, 0x6000000000000000ULL, 0x0E00000000000000ULL, 0}};

inline constexpr Bitboard centerSquares = 0x1818000000ULL;

// Lowest set bit, or NO_SQUARE for the empty set.
inline Square bitScanForward(Bitboard b) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    return b ? std::countr_zero(b) : NO_SQUARE;
#else
    // A 32-bit target scans a 64-bit word through a library call; two 32-bit scans stay inline.
    const uint32_t low = static_cast<uint32_t>(b);
    if (low != 0) return std::countr_zero(low);
    const uint32_t high = static_cast<uint32_t>(b >> 32);
    return high != 0 ? 32 + std::countr_zero(high) : NO_SQUARE;
#endif
}

// Highest set bit; callers never pass the empty set.
inline Square bitScanReverse(Bitboard b) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    return 63 - std::countl_zero(b);
#else
    const uint32_t high = static_cast<uint32_t>(b >> 32);
    if (high != 0) return 63 - std::countl_zero(high);
    return 31 - std::countl_zero(static_cast<uint32_t>(b));
#endif
}

// Visits the squares of the set in ascending order. A 32-bit target walks the two halves
// apart: clearing and scanning the lowest bit of a 64-bit word there takes a pair of
// instructions for each half and a branch between them.
template <typename Visit>
inline void forEachSquare(Bitboard b, Visit&& visit) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    for (; b; b &= b - 1) visit(static_cast<Square>(std::countr_zero(b)));
#else
    for (uint32_t low = static_cast<uint32_t>(b); low; low &= low - 1) visit(static_cast<Square>(std::countr_zero(low)));
    for (uint32_t high = static_cast<uint32_t>(b >> 32); high; high &= high - 1) {
        visit(static_cast<Square>(32 + std::countr_zero(high)));
    }
#endif
}

inline int32_t bitCount(Bitboard b) {
#if defined(__POPCNT__)
    return std::popcount(b);
#else
    // Without the population-count instruction in the target, std::popcount becomes a library
    // call; the evaluation counts sets at every node, so count inline in parallel bit fields.
#if UINTPTR_MAX <= 0xFFFFFFFFu
    // On a 32-bit target in its halves: their 4-bit counts (at most 4 each) are added before
    // the last fold, and the total is gathered by a 32-bit multiplication.
    uint32_t low = static_cast<uint32_t>(b);
    uint32_t high = static_cast<uint32_t>(b >> 32);
    low = low - ((low >> 1) & 0x55555555u);
    high = high - ((high >> 1) & 0x55555555u);
    uint32_t nibbles = (low & 0x33333333u) + ((low >> 2) & 0x33333333u) + (high & 0x33333333u) +
                       ((high >> 2) & 0x33333333u);
    nibbles = (nibbles & 0x0F0F0F0Fu) + ((nibbles >> 4) & 0x0F0F0F0Fu);
    return static_cast<int32_t>((nibbles * 0x01010101u) >> 24);
#else
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int32_t>((b * 0x0101010101010101ULL) >> 56);
#endif
#endif
}
