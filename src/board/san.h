// Standard algebraic notation (SAN), as game files and people write moves: "Nf3", "exd5",
// "O-O", "e8=Q+", "Raxd1#". Written from and read into the board's own moves, for the standard
// game and Chess960 alike.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

// The SAN of a legal move of the position: the piece letter (none for pawns), the file, rank or
// square that tells it from the other legal moves of that piece to the same square, "x" for a
// capture, the target square, "=Q" for a promotion, and "+" for check or "#" for mate.
// Castling is "O-O" or "O-O-O", in Chess960 too.
std::string moveToSan(const Board& board, const Move& move);

enum class SanStatus {
    OK,
    MALFORMED,  // not a move in any notation read here
    ILLEGAL,    // no legal move fits
    AMBIGUOUS   // more than one legal move fits
};

// Reads a move in SAN. Beyond the standard form it also takes what game files commonly hold:
// castling with zeros ("0-0") or as the king's move onto its target or (Chess960) onto its own
// rook, a missing or extra "x", "+" or "#", annotation marks stuck to the move ("e4!?"), a
// promotion without "=" or in lower case ("e8Q", "e8q"), an "e.p." suffix, "-" between the
// squares and the long form with the starting square ("Ng1f3", "e2e4").
SanStatus sanToMove(const Board& board, const std::string& text, Move& move);
