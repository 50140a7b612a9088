// The chess vocabulary: squares, colours, pieces, castling rights and the move record.
#pragma once

#include <cstdint>

typedef int32_t Square;
typedef uint64_t Bitboard;

// Square sets both engines name: the outer files and the two square colours (a1 is dark).
constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = 0x8080808080808080ULL;
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;

enum : Square {
    A1 = 0, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
    NO_SQUARE = 64
};

enum PieceColor : int32_t { WHITE = 0, BLACK = 1, COLOR_NONE = 2 };

enum PieceType : int32_t {
    PAWN = 0,
    KNIGHT = 1,
    BISHOP = 2,
    ROOK = 3,
    QUEEN = 4,
    KING = 5,
    PIECETYPE_NONE = 6
};

enum Piece : int32_t {
    WHITE_PAWN = 0,
    WHITE_KNIGHT = 1,
    WHITE_BISHOP = 2,
    WHITE_ROOK = 3,
    WHITE_QUEEN = 4,
    WHITE_KING = 5,
    BLACK_PAWN = 6,
    BLACK_KNIGHT = 7,
    BLACK_BISHOP = 8,
    BLACK_ROOK = 9,
    BLACK_QUEEN = 10,
    BLACK_KING = 11,
    EMPTY = 12
};

enum CastleRight : int32_t {
    NO_CASTLE = 0,
    KING_SIDE_CASTLE = 1,
    QUEEN_SIDE_CASTLE = 2,
    BOTH_SIDE_CASTLE = 3
};

enum MoveType : int32_t {
    IID_MOVE = 0,
    HASH_MOVE = 1,
    GOOD_CAPTURE = 2,
    PROMOTION_CAPTURE = 3,
    PROMOTION = 4,
    EQUAL_CAPTURE = 5,
    KILLER1 = 6,
    KILLER2 = 7,
    NON_CAPTURE = 8,
    BAD_CAPTURE = 9
};

// Score a generator writes, and the score of the empty move.
constexpr int32_t NO_SCORE = -32000;

struct Move {
    int32_t from;
    int32_t to;
    int32_t promotionPiece;
    int32_t score;
    int32_t type;

    // Same move: score and type are ordering data only.
    bool sameMove(const Move& other) const {
        return from == other.from && to == other.to && promotionPiece == other.promotionPiece;
    }
};

// The absence of a move as generators and move lists write it.
constexpr Move EMPTY_MOVE = {NO_SQUARE, NO_SQUARE, EMPTY, NO_SCORE, 0};


inline PieceColor opponent(PieceColor c) {
    return static_cast<PieceColor>(c ^ 1);
}
