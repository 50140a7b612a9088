// The legality test of a generated move before it is made, and the count of legal moves that
// legal perft takes at its last ply instead of making each move.
#include <array>

#include "board/board.h"
#include "board/move_list.h"

namespace {

using slider_detail::bishopAttacks;
using slider_detail::rookAttacks;

// Squares strictly between two squares on one line; empty when they share none.
constexpr std::array<std::array<Bitboard, 64>, 64> between = [] {
    std::array<std::array<Bitboard, 64>, 64> out{};
    constexpr int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (int s = 0; s < 64; ++s) {
        for (const auto& step : steps) {
            Bitboard passed = 0;
            for (int f = s % 8 + step[0], r = s / 8 + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
                 f += step[0], r += step[1]) {
                out[s][r * 8 + f] = passed;
                passed |= Bitboard(1) << (r * 8 + f);
            }
        }
    }
    return out;
}();

// The one of the four lines through the king that holds the other square, the king's square
// added (a pinned piece may move anywhere on it that its own move reaches).
inline Bitboard lineThrough(Square king, Bitboard otherBit) {
    for (const Bitboard line : {fileMask[king], rankMask[king], diagonalMask[king], antiDiagonalMask[king]}) {
        if (line & otherBit) return line | squareToBitboard[king];
    }
    return 0;
}

// Is the square attacked, for the king of `side`, by the enemy pieces inside `keep`, with the
// given occupancy? The same test as the board's own, on bitboards of a position not yet made.
inline bool attackedFor(const Board& board, Square square, PieceColor side, Bitboard occupied, Bitboard keep) {
    const Bitboard* enemy = board.pieces + makePiece[opponent(side)][PAWN];
    if (((knightMoves[square] & enemy[KNIGHT]) | (pawnCaptures[side][square] & enemy[PAWN]) |
         (kingMoves[square] & enemy[KING])) &
        keep) {
        return true;
    }
    const Bitboard diagonal = (enemy[BISHOP] | enemy[QUEEN]) & keep & diagonalLines[square];
    if (diagonal != 0 && (bishopAttacks(square, occupied) & diagonal)) return true;
    const Bitboard straight = (enemy[ROOK] | enemy[QUEEN]) & keep & straightLines[square];
    return straight != 0 && (rookAttacks(square, occupied) & straight) != 0;
}

// The position after the move worked out on bitboards alone, and the make-and-test answer read
// from it: the lowest king of the mover, if any, must not be attacked. Exact for every generated
// move of every position, however many kings it has.
bool wholeTest(const Board& board, const Move& move, PieceColor side) {
    const Square from = move.from;
    const Square to = move.to;
    const Piece moving = board.squares[from];
    const Bitboard fromBit = squareToBitboard[from];
    const Bitboard toBit = squareToBitboard[to];
    Bitboard occupied = board.occupancy();
    Bitboard kings = board.pieces[makePiece[side][KING]];
    if (board.isCastling(move)) {
        const CastlingSquares c = board.castlingSquares(move);
        occupied &= ~(squareToBitboard[c.kingFrom] | squareToBitboard[c.rookFrom]);
        occupied |= squareToBitboard[c.kingTo] | squareToBitboard[c.rookTo];
        kings = (kings & ~squareToBitboard[c.kingFrom]) | squareToBitboard[c.kingTo];
        return !attackedFor(board, bitScanForward(kings), side, occupied, ~Bitboard(0));
    }
    Bitboard capturedBit = board.squares[to] != EMPTY ? toBit : 0;
    if (pieceType[moving] == PAWN && capturedBit == 0 && ((from ^ to) & 7) != 0 && board.enPassant != NO_SQUARE) {
        capturedBit = squareToBitboard[board.enPassant];
    }
    if (pieceType[moving] == KING) kings ^= fromBit | toBit;
    occupied = ((occupied & ~fromBit) & ~capturedBit) | toBit;
    if (kings == 0) return true;
    return !attackedFor(board, bitScanForward(kings), side, occupied, ~capturedBit);
}

// The fast test for a side with exactly one king; the rare moves (castling, en passant) and
// every move of any other side take the whole test.
inline bool legalWith(const Board& board, const Move& move, const LegalityInfo& info) {
    if (info.king == NO_SQUARE) return wholeTest(board, move, info.side);
    const Square from = move.from;
    const Square to = move.to;
    const Bitboard toBit = squareToBitboard[to];
    if (from == info.king) {
        if (to - from == 2 || from - to == 2 || (board.colorPieces[info.side] & toBit) != 0) {
            return wholeTest(board, move, info.side);
        }
        return !attackedFor(board, to, info.side, board.occupancy() ^ squareToBitboard[from], ~Bitboard(0));
    }
    if (((1u << board.squares[from]) & PAWN_PIECES) != 0 && board.squares[to] == EMPTY && ((from ^ to) & 7) != 0) {
        return wholeTest(board, move, info.side);
    }
    if ((info.evasions & toBit) == 0) return false;
    const Bitboard fromBit = squareToBitboard[from];
    return (info.pinned & fromBit) == 0 || (lineThrough(info.king, fromBit) & toBit) != 0;
}

}  // namespace

void Board::prepareLegality(LegalityInfo& info) const {
    const PieceColor side = sideToMove;
    info.side = side;
    info.pinned = 0;
    info.checkers = 0;
    info.evasions = ~Bitboard(0);
    const Bitboard kings = pieces[makePiece[side][KING]];
    if (kings == 0 || (kings & (kings - 1)) != 0) {
        info.king = NO_SQUARE;
        return;
    }
    const Square king = bitScanForward(kings);
    info.king = king;
    const Bitboard occupied = occupancy();
    const Bitboard* enemy = pieces + makePiece[opponent(side)][PAWN];
    Bitboard checkers = (knightMoves[king] & enemy[KNIGHT]) | (pawnCaptures[side][king] & enemy[PAWN]) |
                        (kingMoves[king] & enemy[KING]);
    // Every enemy slider on a line of its kind through the king either checks (nothing
    // between), pins the single piece between if that piece is ours, or does nothing.
    const Bitboard snipers = ((enemy[BISHOP] | enemy[QUEEN]) & diagonalLines[king]) |
                             ((enemy[ROOK] | enemy[QUEEN]) & straightLines[king]);
    for (Bitboard s = snipers; s; s &= s - 1) {
        const Square sniper = bitScanForward(s);
        const Bitboard blockers = between[king][sniper] & occupied;
        if (blockers == 0) {
            checkers |= squareToBitboard[sniper];
        } else if ((blockers & (blockers - 1)) == 0 && (blockers & colorPieces[side]) != 0) {
            info.pinned |= blockers;
        }
    }
    info.checkers = checkers;
    if (checkers != 0) {
        // Two checkers leave only king moves; one is captured or blocked.
        info.evasions =
            (checkers & (checkers - 1)) != 0 ? 0 : checkers | between[king][bitScanForward(checkers)];
    }
}

bool Board::isLegal(const Move& move, const LegalityInfo& info) const {
    return legalWith(*this, move, info);
}

uint64_t Board::countLegalMoves() const {
    MoveIterator moves;
    generateCaptures(moves, sideToMove);
    generateNonCaptures(moves, sideToMove);
    LegalityInfo info;
    prepareLegality(info);
    const MoveList& list = *moves.list;
    uint64_t count = 0;
    for (uint64_t i = 0, n = list.size; i < n; ++i) count += legalWith(*this, list.moves[i], info) ? 1 : 0;
    return count;
}
