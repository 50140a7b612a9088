/*
 * Plays moves on the board in place and takes them back, keeping the piece bitboards, colour
 * bitboards, square array and hash key in step. A make method fills a MoveBackup, and the matching
 * undo must get that same backup, latest move first, while the other side is still to move. Undo
 * moves the pieces back by hand but copies key, castling rights and en passant from the backup.
 * The legality searches use this pair to try generated moves, and the text-list player builds on
 * them, keeping its moves for good and trimming the key history as it goes.
 */
#include <array>
#include <cstddef>
#include <cstring>

#include "board/board.h"
#include "board/move_list.h"
#include "common/string_util.h"

// Works on a local copy of the key, XORing out whatever leaves the position and XORing in whatever
// arrives. The moving and the placed piece are kept apart so that a promotion takes the pawn off
// one bitboard and puts the new piece on another.
void Board::doSpecialMove(const Move& move, MoveBackup& backup) {
    if (isCastling(move)) {
        doCastling(move, backup);
        return;
    }
    const Square from = move.from;
    const Square to = move.to;
    const PieceColor side = sideToMove;
    const Piece moving = squares[from];
    const Piece captured = squares[to];
    const Square oldEnPassant = enPassant;
    const Bitboard fromBit = squareToBitboard[from];
    const Bitboard toBit = squareToBitboard[to];
    const bool promotion = move.promotionPiece != EMPTY;
    const Piece placed = promotion ? static_cast<Piece>(move.promotionPiece) : moving;

    // Comes before the first change, because the backup must hold the old state. An en passant
    // capture still counts as no capture here; takeEnPassant fills in those fields later.
    recordUndo(move, moving, captured, promotion, true, backup);

    uint64_t k = key ^ pieceKey[moving][from] ^ pieceKey[placed][to];
    pieces[moving] ^= fromBit;
    pieces[placed] ^= toBit;
    colorPieces[side] ^= fromBit | toBit;
    squares[from] = EMPTY;
    squares[to] = placed;
    const bool pawnMove = pieceType[moving] == PAWN;
    halfMoveClock = (captured != EMPTY || pawnMove) ? 0 : halfMoveClock + 1;
    if (captured != EMPTY) {
        pieces[captured] ^= toBit;
        colorPieces[opponent(side)] ^= toBit;
        k ^= pieceKey[captured][to];
    }
    if (castleRights[WHITE] != NO_CASTLE || castleRights[BLACK] != NO_CASTLE) k ^= updateCastling(from, to);
    Square newEnPassant = NO_SQUARE;
    if (pawnMove) {
        // A pawn that changes file onto an empty square can only be capturing en passant. The test
        // relies on the captured piece having been read before the target was overwritten.
        if (oldEnPassant != NO_SQUARE && captured == EMPTY && ((from ^ to) & 7) != 0) {
            k ^= takeEnPassant(oldEnPassant, side, backup);
        }
        // True only for a double step: 12 to 28 gives 16, while the single step 12 to 20 gives 24.
        // The square stored is the one the pawn stands on, not the one it skipped, so
        // takeEnPassant can remove the pawn there directly.
        if ((from ^ to) == 16) {
            newEnPassant = to;
            k ^= enPassantKey[to & 7];
        }
    }
    if (oldEnPassant != NO_SQUARE) k ^= enPassantKey[oldEnPassant & 7];
    enPassant = newEnPassant;

    ++moveCounter;
    // The history entry is stored after the counter moves on but before the side key is flipped.
    // Castling and null moves store theirs in the same form, so the entries stay comparable with
    // each other.
    key = k;
    storeHistory();
    key = k ^ sideKey;
    sideToMove = opponent(side);
}

// King and rook leave their squares before either lands: in Chess960 a target may be the
// other's starting square, or its own.
void Board::doCastling(const Move& move, MoveBackup& backup) {
    const PieceColor side = sideToMove;
    const Piece king = makePiece[side][KING];
    const Piece rook = makePiece[side][ROOK];
    const CastlingSquares c = castlingSquares(move);
    const bool kingSide = move.to > move.from;

    recordUndo(move, king, EMPTY, false, true, backup);

    const Bitboard leaving = squareToBitboard[c.kingFrom] | squareToBitboard[c.rookFrom];
    const Bitboard arriving = squareToBitboard[c.kingTo] | squareToBitboard[c.rookTo];
    pieces[king] = (pieces[king] & ~squareToBitboard[c.kingFrom]) | squareToBitboard[c.kingTo];
    pieces[rook] = (pieces[rook] & ~squareToBitboard[c.rookFrom]) | squareToBitboard[c.rookTo];
    colorPieces[side] = (colorPieces[side] & ~leaving) | arriving;
    // With the king on file 5 and the rook on file 6, king-side castling swaps them. Clearing the
    // rook's square after placing the king would wipe out the king.
    squares[c.kingFrom] = EMPTY;
    squares[c.rookFrom] = EMPTY;
    squares[c.kingTo] = king;
    squares[c.rookTo] = rook;
    // A piece that already stands on its target contributes the same key twice, which cancels out,
    // so this needs no special case.
    uint64_t k = key ^ pieceKey[king][c.kingFrom] ^ pieceKey[king][c.kingTo] ^ pieceKey[rook][c.rookFrom] ^
                 pieceKey[rook][c.rookTo];
    ++halfMoveClock;
    // Passes both starting squares rather than the move's own from and to.
    k ^= updateCastling(c.kingFrom, c.rookFrom);
    hasCastled[side] = true;
    if (side == WHITE) {
        backup.whiteCastledKingSide = kingSide;
        backup.whiteCastledQueenSide = !kingSide;
    } else {
        backup.blackCastledKingSide = kingSide;
        backup.blackCastledQueenSide = !kingSide;
    }
    if (enPassant != NO_SQUARE) k ^= enPassantKey[enPassant & 7];
    enPassant = NO_SQUARE;

    ++moveCounter;
    key = k;
    storeHistory();
    key = k ^ sideKey;
    sideToMove = opponent(side);
}

// Removes the pawn beside the target square and returns its key for the caller to XOR in. Must run
// after recordUndo, since it overwrites the capture fields; the captured square then differs from
// the move's target.
uint64_t Board::takeEnPassant(Square pawnSquare, PieceColor side, MoveBackup& backup) {
    const PieceColor other = opponent(side);
    const Piece pawn = makePiece[other][PAWN];
    const Bitboard pawnBit = squareToBitboard[pawnSquare];
    pieces[pawn] ^= pawnBit;
    colorPieces[other] ^= pawnBit;
    squares[pawnSquare] = EMPTY;
    backup.hasCapture = true;
    backup.capturedPiece = pawn;
    backup.capturedSquare = pawnSquare;
    return pieceKey[pawn][pawnSquare];
}

// Packs both sides' rights into four bits, white above black, and ANDs them with the masks of both
// squares, so rights can only shrink. White 3 and black 1 pack to 13; a mask of 3 leaves 1,
// meaning white 0 and black 1. Unchanged rights return 0, because the two equal keys cancel.
uint64_t Board::updateCastling(Square from, Square to) {
    const int32_t oldRights = castleRights[WHITE] * 4 + castleRights[BLACK];
    const int32_t newRights = oldRights & castling.rightsKept[from] & castling.rightsKept[to];
    castleRights[WHITE] = static_cast<CastleRight>(newRights >> 2);
    castleRights[BLACK] = static_cast<CastleRight>(newRights & 3);
    return castleKey[oldRights] ^ castleKey[newRights];
}

// The mover is the opponent of the side now to move, so this is read before sideToMove is
// restored. The targets are rebuilt from the back rank and the rook's start from the castling
// table; only the king's start comes from the backup.
void Board::undoCastling(const MoveBackup& backup) {
    const PieceColor side = opponent(sideToMove);
    const Piece king = makePiece[side][KING];
    const Piece rook = makePiece[side][ROOK];
    // Either colour's flag decides the wing, which needs the other colour's flags to be clear.
    const bool kingSide = backup.whiteCastledKingSide | backup.blackCastledKingSide;
    const Square backRank = side == WHITE ? A1 : A8;
    const Square kingFrom = backup.from;
    const Square kingTo = backRank + (kingSide ? 6 : 2);
    const Square rookFrom = castling.rook[side][kingSide ? 0 : 1];
    const Square rookTo = backRank + (kingSide ? 5 : 3);
    const Bitboard leaving = squareToBitboard[kingFrom] | squareToBitboard[rookFrom];
    const Bitboard arriving = squareToBitboard[kingTo] | squareToBitboard[rookTo];
    pieces[king] = (pieces[king] & ~squareToBitboard[kingTo]) | squareToBitboard[kingFrom];
    pieces[rook] = (pieces[rook] & ~squareToBitboard[rookTo]) | squareToBitboard[rookFrom];
    colorPieces[side] = (colorPieces[side] & ~arriving) | leaving;
    squares[kingTo] = EMPTY;
    squares[rookTo] = EMPTY;
    squares[kingFrom] = king;
    squares[rookFrom] = rook;
    hasCastled[side] = false;
    halfMoveClock = backup.halfMoveClock;
    castleRights[WHITE] = backup.whiteCastleRights;
    castleRights[BLACK] = backup.blackCastleRights;
    enPassant = backup.enPassant;
    --moveCounter;
    sideToMove = side;
    key = backup.key;
}

void Board::undoSpecialMove(const MoveBackup& backup) {
    if (backup.castled()) {
        undoCastling(backup);
        return;
    }
    const PieceColor side = opponent(sideToMove);
    const Square from = backup.from;
    const Square to = backup.to;
    const Piece moving = backup.movingPiece;
    // Read from the board rather than the backup: after a promotion this is the new piece, while
    // movingPiece is still the pawn that goes back.
    const Piece placed = squares[to];
    const Bitboard toBit = squareToBitboard[to];
    const Bitboard fromBit = squareToBitboard[from];

    pieces[placed] ^= toBit;
    pieces[moving] |= fromBit;
    colorPieces[side] ^= fromBit | toBit;
    squares[to] = EMPTY;
    squares[from] = moving;
    // Must follow the emptying of the target, because in an ordinary capture the captured piece
    // returns to that very square.
    if (backup.hasCapture) {
        const Square at = backup.capturedSquare;
        const Bitboard bit = squareToBitboard[at];
        pieces[backup.capturedPiece] |= bit;
        colorPieces[opponent(side)] |= bit;
        squares[at] = backup.capturedPiece;
    }
    halfMoveClock = backup.halfMoveClock;
    castleRights[WHITE] = backup.whiteCastleRights;
    castleRights[BLACK] = backup.blackCastleRights;
    enPassant = backup.enPassant;
    --moveCounter;
    sideToMove = side;
    key = backup.key;
}

// Passes the turn without moving a piece. It leaves the half-move clock and the backup's piece
// fields alone, so only undoNullMove may take it back.
void Board::doNullMove(MoveBackup& backup) {
    backup.key = key;
    backup.enPassant = enPassant;
    backup.whiteCastleRights = castleRights[WHITE];
    backup.blackCastleRights = castleRights[BLACK];
    backup.clearCastlingFlags();
    if (enPassant != NO_SQUARE) {
        key ^= enPassantKey[squareFile[enPassant]];
        enPassant = NO_SQUARE;
    }
    ++moveCounter;
    storeHistory();
    key ^= sideKey;
    sideToMove = opponent(sideToMove);
}

void Board::undoNullMove(const MoveBackup& backup) {
    castleRights[WHITE] = backup.whiteCastleRights;
    castleRights[BLACK] = backup.blackCastleRights;
    enPassant = backup.enPassant;
    --moveCounter;
    sideToMove = opponent(sideToMove);
    key = backup.key;
}

// Looks for a generated move with these squares and promotion piece, then makes it to see whether
// the mover's own king is left attacked. The board is restored either way, and found is written
// only on success.
bool Board::findLegalMove(Square from, Square to, int32_t promotionPiece, Move& found) {
    if (sideToMove != WHITE && sideToMove != BLACK) return false;
    // Kept aside because doMove flips sideToMove, and the attack test needs the side that moved.
    const PieceColor side = sideToMove;
    MoveIterator moves;
    generateCaptures(moves, side);
    generateNonCaptures(moves, side);
    const Move wanted = {from, to, promotionPiece, NO_SCORE, 0};
    while (Move* m = moves.next()) {
        if (!m->sameMove(wanted)) continue;
        MoveBackup backup;
        doMove(*m, backup);
        const bool legal = !isAttacked(side, KING);
        undoMove(backup);
        if (legal) {
            found = *m;
            return true;
        }
    }
    return false;
}

// Stops at the first move that survives the king test. False does not tell checkmate from
// stalemate.
bool Board::hasLegalMove() {
    if (sideToMove != WHITE && sideToMove != BLACK) return false;
    const PieceColor side = sideToMove;
    MoveIterator moves;
    generateCaptures(moves, side);
    generateNonCaptures(moves, side);
    while (Move* m = moves.next()) {
        MoveBackup backup;
        doMove(*m, backup);
        const bool legal = !isAttacked(side, KING);
        undoMove(backup);
        if (legal) return true;
    }
    return false;
}

void Board::keepHistoryRoom() {
    if (moveCounter <= MAX_GAME_COUNTER) return;
    // Keys this old can no longer take part in a repetition the search could see.
    const int32_t keep = MAX_GAME_COUNTER - 256;
    // The newest keep + 1 keys slide to the front, so the entry at moveCounter lands at index
    // keep. At one past the maximum, drop is 257, and another 257 moves pass before the next
    // shift.
    const int32_t drop = moveCounter - keep;
    std::memmove(keyHistory, keyHistory + drop, sizeof(uint64_t) * static_cast<size_t>(keep + 1));
    moveCounter = keep;
}

// Plays tokens until one is malformed or illegal and returns how many were played; those moves
// stay on the board. From the start position, "e2e4 e7e5 e2e4" returns 2, as e2 is empty by then.
int Board::playMoves(const std::string& moves) {
    std::string text = moves;
    text.push_back(' ');
    StringUtil::collapseBlanks(text);
    int played = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        const std::string token = text.substr(start, blank - start);
        start = blank + 1;
        if (token.empty()) continue;  // the one blank a leading run leaves
        if (token.size() < 4) break;
        const Square from = parseSquare(token, 0);
        const Square to = parseSquare(token, 2);
        if (from == NO_SQUARE || to == NO_SQUARE) break;
        int32_t promotion = EMPTY;
        if (token.size() > 4) {
            switch (token[4]) {
                // Promotion pieces carry a colour, so the side to move is looked up afresh for
                // each token.
                case 'q': promotion = makePiece[sideToMove][QUEEN]; break;
                case 'r': promotion = makePiece[sideToMove][ROOK]; break;
                case 'n': promotion = makePiece[sideToMove][KNIGHT]; break;
                case 'b': promotion = makePiece[sideToMove][BISHOP]; break;
                default: break;
            }
        }
        Move move;
        if (!findLegalMove(from, to, promotion, move)) break;
        MoveBackup backup;
        doMove(move, backup);
        keepHistoryRoom();
        ++played;
    }
    return played;
}

// Drops the count, so a list that breaks off leaves the position after its last playable move.
void Board::loadFromMoves(const std::string& moves) {
    setStartPosition();
    playMoves(moves);
}
