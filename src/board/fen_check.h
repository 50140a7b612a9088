// SPDX-License-Identifier: GPL-3.0-or-later
// A strict look at FEN text before the board reads it. The board's reader never fails: it makes
// some position of any text (a missing rank shifts the others, an unknown letter is an empty
// square, no side to move is Black), which is right for fuzzing and for tarnwick's fixed
// behaviour but wrong for a user who mistyped: that user should hear what is wrong instead of
// having a different position searched.
#pragma once

#include <string>

// The first fault of the FEN text, as a short phrase naming it, or the empty string for text
// that is well formed: exactly eight ranks of exactly eight files each in known piece letters
// and the digits 1 to 8, then the side to move (w or b), then optionally the castling field
// (- or letters of KQkq and the rook files A-H / a-h, which Shredder-FEN, X-FEN and Chess960
// use), the en-passant square (- or a square on rank 3 or 6), the half-move clock and the
// full-move number (digits). Fields after the side to move may be left off from the end, as
// interfaces sometimes do with the clocks; the board reads those as absent. Whether the position
// is possible (kings, pawns, checks) is not looked at here.
std::string fenProblem(const std::string& fen);
