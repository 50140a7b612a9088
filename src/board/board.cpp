/*
 * Turns FEN text into a full board state and back, and writes boards and moves as text. Loading
 * clears the state, places the pieces, and then reads side, castling, en passant and counters in
 * that order, because the castling and en-passant fields are checked against the pieces already
 * placed. The position key is computed last, from the finished state. Castling rights come with a
 * table of squares, paths and per-square masks that move making later relies on, so rights and
 * table must be set together. Malformed fields mostly fall back to a default or are dropped
 * instead of being reported.
 */
#include "board/board.h"

#include <algorithm>
#include <cstring>

#include "common/output.h"
#include "common/string_util.h"

namespace {

// Byte tests that never depend on locale and are safe for bytes above 127.
bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Text up to the first blank (all of it when there is none).
std::string firstWord(const std::string& text) {
    const size_t blank = text.find(' ');
    return blank == std::string::npos ? text : text.substr(0, blank);
}

// Square named by two characters, or NO_SQUARE when they name none.
Square squareFromText(char fileChar, char rankChar) {
    if (fileChar < 'a' || fileChar > 'h' || rankChar < '1' || rankChar > '8') return NO_SQUARE;
    // Squares count from a1 = 0 along each rank to h8 = 63: "e4" gives 4 + 8 * 3 = 28.
    return (fileChar - 'a') + 8 * (rankChar - '1');
}

// The pair is tested first because a lone king-side letter ends the search: "KQ" must not stop at
// its K and lose the queen side.
CastleRight rightsFromField(const std::string& field, const char* both, char kingSide, char queenSide) {
    if (StringUtil::contains(field, both)) return BOTH_SIDE_CASTLE;
    if (field.find(kingSide) != std::string::npos) return KING_SIDE_CASTLE;
    if (field.find(queenSide) != std::string::npos) return QUEEN_SIDE_CASTLE;
    return NO_CASTLE;
}

}  // namespace

Square parseSquare(const std::string& text, size_t at) {
    // Adding to the index instead of subtracting from the size keeps a text shorter than two
    // characters from wrapping the unsigned size.
    if (text.size() < at + 2) return NO_SQUARE;
    return squareFromText(text[at], text[at + 1]);
}

// The members have no initialisers of their own, so loading the start position is what gives them
// their values.
Board::Board() {
    setStartPosition();
}

Board::~Board() = default;

void Board::setStartPosition(CastlingMode mode) {
    loadFromFen(START_POSITION_FEN, mode);
}

void Board::setClassicCastling() {
    for (const PieceColor c : {WHITE, BLACK}) {
        const Square backRank = c == WHITE ? A1 : A8;
        castling.king[c] = backRank + 4;
        castling.rook[c][0] = backRank + 7;
        castling.rook[c][1] = backRank;
        castling.moveTo[c][0] = backRank + 6;
        castling.moveTo[c][1] = backRank + 2;
        castling.mustBeEmpty[c][0] = castleSquares[c][KING_SIDE_CASTLE];
        castling.mustBeEmpty[c][1] = castleSquares[c][QUEEN_SIDE_CASTLE];
        // 0x70 is files e to g and 0x1C files c to e. The b-file square is left out on the queen
        // side because only the rook crosses it, so an attack there does not matter.
        castling.kingPath[c][0] = Bitboard(0x70) << backRank;
        castling.kingPath[c][1] = Bitboard(0x1C) << backRank;
    }
    castling.homes = CASTLING_HOMES;
    // Rights are packed as white * 4 + black, so 15 keeps all four. The masks below clear White's
    // rights in the upper two bits, hence the shift by 2, and Black's in the lower two.
    for (int32_t& kept : castling.rightsKept) kept = 15;
    castling.rightsKept[E1] = 15 & ~(BOTH_SIDE_CASTLE << 2);
    castling.rightsKept[A1] = 15 & ~(QUEEN_SIDE_CASTLE << 2);
    castling.rightsKept[H1] = 15 & ~(KING_SIDE_CASTLE << 2);
    castling.rightsKept[E8] = 15 & ~BOTH_SIDE_CASTLE;
    castling.rightsKept[A8] = 15 & ~QUEEN_SIDE_CASTLE;
    castling.rightsKept[H8] = 15 & ~KING_SIDE_CASTLE;
}

// The squares from one square to another on the rank, both included.
static Bitboard rankSpan(Square a, Square b) {
    // Both squares must lie on one rank, since the loop walks consecutive square numbers. Sorting
    // them first lets the king or rook travel in either direction.
    const Square low = std::min(a, b);
    const Square high = std::max(a, b);
    Bitboard span = 0;
    for (Square s = low; s <= high; ++s) span |= squareToBitboard[s];
    return span;
}

// Needs castling.king of the colour and the chess960 flag to be set already, as both are read
// here.
void Board::setCastlingRook(PieceColor color, int sideIndex, Square rook) {
    const Square backRank = color == WHITE ? A1 : A8;
    const Square king = castling.king[color];
    const Square kingTo = backRank + (sideIndex == 0 ? 6 : 2);
    const Square rookTo = backRank + (sideIndex == 0 ? 5 : 3);
    const Bitboard own = squareToBitboard[king] | squareToBitboard[rook];
    castling.rook[color][sideIndex] = rook;
    castling.moveTo[color][sideIndex] = chess960 ? rook : kingTo;
    // The king's and the rook's own squares are taken out, or the two would block their own
    // castling. With the king on b1 and the rook on a1 the spans are b1-c1 and a1-d1, which leaves
    // c1 and d1 to be empty.
    castling.mustBeEmpty[color][sideIndex] = (rankSpan(king, kingTo) | rankSpan(rook, rookTo)) & ~own;
    castling.kingPath[color][sideIndex] = rankSpan(king, kingTo);
}

// Works in two passes: the letters are first turned into rights and rook squares, then, for
// Chess960 only, the castling table is rebuilt from them. The pieces must already be placed,
// because a letter counts only when a matching rook is found.
void Board::readCastlingField(const std::string& field, CastlingMode mode) {
    CastleRight rights[2] = {NO_CASTLE, NO_CASTLE};
    Square rooks[2][2] = {{NO_SQUARE, NO_SQUARE}, {NO_SQUARE, NO_SQUARE}};
    Square kings[2] = {NO_SQUARE, NO_SQUARE};
    for (const PieceColor c : {WHITE, BLACK}) {
        const Bitboard backRank = c == WHITE ? 0xFFULL : 0xFF00000000000000ULL;
        const Bitboard king = pieces[makePiece[c][KING]];
        // One king, on its back rank; a right of any other king would have no square to start from.
        if (bitCount(king) == 1 && (king & backRank) != 0) kings[c] = bitScanForward(king);
    }
    for (const char letter : field) {
        // Anything that is not a lower-case letter is treated as White's here. A '-' becomes 45 +
        // 32 = 77, which is below 'a', so the range test that follows drops it.
        const PieceColor c = letter >= 'a' && letter <= 'z' ? BLACK : WHITE;
        const char lower = static_cast<char>(c == WHITE ? letter - 'A' + 'a' : letter);
        if (kings[c] == NO_SQUARE || lower < 'a' || lower > 'z') continue;
        const Square backRank = c == WHITE ? A1 : A8;
        const Piece rook = makePiece[c][ROOK];
        const int kingFile = kings[c] & 7;
        int file = -1;
        if (lower == 'k') {
            // The scan runs from the edge towards the king and stops at the first rook, which
            // makes it the outermost one. Without a rook on that side the file stays -1 and the
            // letter is ignored.
            for (int f = 7; f > kingFile && file < 0; --f) file = squares[backRank + f] == rook ? f : -1;
        } else if (lower == 'q') {
            for (int f = 0; f < kingFile && file < 0; ++f) file = squares[backRank + f] == rook ? f : -1;
        } else if (lower <= 'h' && squares[backRank + (lower - 'a')] == rook) {
            file = lower - 'a';
        }
        if (file < 0 || file == kingFile) continue;
        const int sideIndex = file > kingFile ? 0 : 1;
        const CastleRight right = sideIndex == 0 ? KING_SIDE_CASTLE : QUEEN_SIDE_CASTLE;
        if (rights[c] & right) continue;  // the first letter for a side decides its rook
        // Outside Chess960 a right needs the king on the e-file and the rook in its corner,
        // because the classic castling table stays in force and describes only those squares.
        if (mode != CastlingMode::CHESS960 && (kingFile != 4 || file != (sideIndex == 0 ? 7 : 0))) continue;
        rights[c] = static_cast<CastleRight>(rights[c] | right);
        rooks[c][sideIndex] = backRank + file;
    }
    castleRights[WHITE] = rights[WHITE];
    castleRights[BLACK] = rights[BLACK];
    // The classic squares set up by loadFromFen already fit every right accepted above.
    if (mode != CastlingMode::CHESS960) return;
    // Only the squares of the rights held can drop one, so only they are watched.
    castling.homes = 0;
    for (int32_t& kept : castling.rightsKept) kept = 15;
    for (const PieceColor c : {WHITE, BLACK}) {
        // A colour without rights keeps the classic squares in the table, but none of them is
        // added to the watched homes.
        if (rights[c] == NO_CASTLE) continue;
        const int shift = c == WHITE ? 2 : 0;
        // Stored before the loop below, since setCastlingRook measures its spans from this square.
        castling.king[c] = kings[c];
        castling.homes |= squareToBitboard[kings[c]];
        castling.rightsKept[kings[c]] &= ~(BOTH_SIDE_CASTLE << shift);
        for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
            const Square rook = rooks[c][sideIndex];
            if (rook == NO_SQUARE) continue;
            setCastlingRook(c, sideIndex, rook);
            castling.homes |= squareToBitboard[rook];
            castling.rightsKept[rook] &= ~((sideIndex == 0 ? KING_SIDE_CASTLE : QUEEN_SIDE_CASTLE) << shift);
        }
    }
}

void Board::loadFromFen(const std::string& fen, CastlingMode mode) {
    std::string placement = firstWord(fen);
    std::string rest = StringUtil::getStringAfter(fen, " ");

    key = 0;
    moveCounter = 0;
    halfMoveClock = 0;
    std::fill(std::begin(pieces), std::end(pieces), Bitboard(0));
    colorPieces[WHITE] = colorPieces[BLACK] = 0;
    std::fill(std::begin(squares), std::end(squares), EMPTY);
    // Keys of the line played before must not remain beside those of the new position.
    std::memset(keyHistory, 0, sizeof(keyHistory));
    castleRights[WHITE] = castleRights[BLACK] = NO_CASTLE;
    hasCastled[WHITE] = hasCastled[BLACK] = false;
    enPassant = NO_SQUARE;
    sideToMove = COLOR_NONE;
    chess960 = mode == CastlingMode::CHESS960;
    // Must come before the castling field is read: STANDARD leaves these squares as they are, and
    // CHESS960 replaces king and rook squares only for a colour that holds a right.
    setClassicCastling();

    // Rows are read right to left from h8 downwards, and the fill square runs on across rows
    // without realignment. Placing stops at a1: a longer placement is cut there.
    placement.push_back('/');
    int fill = H8;
    size_t rowStart = 0;
    // The slash appended above closes the last row, so it is read like the others. In "8/2P5/..."
    // the 8 moves fill from h8 (63) to h7 (55), the 5 to c7 (50), where the pawn is put, and the 2
    // then takes it from 49 to h6 (47).
    for (size_t slash = placement.find('/'); slash != std::string::npos && fill >= A1;
         rowStart = slash + 1, slash = placement.find('/', rowStart)) {
        for (size_t i = slash; i > rowStart && fill >= A1;) {
            --i;
            const unsigned char c = static_cast<unsigned char>(placement[i]);
            if (isAsciiLetter(c)) {
                const char* found = std::strchr(pieceChar, c);
                // An unknown letter places nothing but still uses up its square, so the pieces
                // after it keep their places.
                if (found != nullptr) putPiece(static_cast<Piece>(found - pieceChar), fill);
                --fill;
            } else if (isAsciiDigit(c)) {
                fill -= StringUtil::charToInt(static_cast<char>(c));
            }
        }
    }

    // Anything but a leading 'w', a missing field included, means Black to move.
    sideToMove = (!rest.empty() && rest[0] == 'w') ? WHITE : BLACK;

    rest = StringUtil::getStringAfter(rest, " ");
    const std::string castlingField = firstWord(rest);
    if (mode == CastlingMode::CLASSIC) {
        // A right whose king or rook is not at home would make castling move pieces that are not
        // there, so such rights are dropped.
        CastleRight white = rightsFromField(castlingField, "KQ", 'K', 'Q');
        CastleRight black = rightsFromField(castlingField, "kq", 'k', 'q');
        if (squares[E1] != WHITE_KING) white = NO_CASTLE;
        if (squares[H1] != WHITE_ROOK) white = static_cast<CastleRight>(white & ~KING_SIDE_CASTLE);
        if (squares[A1] != WHITE_ROOK) white = static_cast<CastleRight>(white & ~QUEEN_SIDE_CASTLE);
        if (squares[E8] != BLACK_KING) black = NO_CASTLE;
        if (squares[H8] != BLACK_ROOK) black = static_cast<CastleRight>(black & ~KING_SIDE_CASTLE);
        if (squares[A8] != BLACK_ROOK) black = static_cast<CastleRight>(black & ~QUEEN_SIDE_CASTLE);
        castleRights[WHITE] = white;
        castleRights[BLACK] = black;
    } else {
        readCastlingField(castlingField, mode);
    }

    rest = StringUtil::getStringAfter(rest, " ");
    const std::string passed = firstWord(rest);
    // enPassant holds the pawn that double-stepped, not the square it passed. The field is
    // believed only when that pawn is really there and the passed square is free; otherwise a
    // generated en-passant capture would take a piece that does not exist.
    if (!passed.empty() && passed[0] != '-') {
        const Square target = parseSquare(passed, 0);
        if (target != NO_SQUARE && squares[target] == EMPTY) {
            // The rank test also keeps the neighbouring index on the board. With White to move,
            // "e6" is square 44, and a black pawn must stand on 36, e5.
            if (sideToMove == WHITE && squareRank[target] == 5 && squares[target - 8] == BLACK_PAWN) {
                enPassant = target - 8;
            } else if (sideToMove == BLACK && squareRank[target] == 2 && squares[target + 8] == WHITE_PAWN) {
                enPassant = target + 8;
            }
        }
    }

    rest = StringUtil::getStringAfter(rest, " ");
    halfMoveClock = std::clamp(StringUtil::toInt(firstWord(rest)), 0, 10000);

    rest = StringUtil::getStringAfter(rest, " ");
    // The counter indexes keyHistory just below, and the upper limit leaves room there for the
    // moves played and searched afterwards.
    moveCounter = std::clamp(StringUtil::toInt(rest), 0, MAX_GAME_COUNTER);

    // putPiece has mixed only the pieces into the key, so it is rebuilt here with castling, en
    // passant and side to move. Setting any of these later would leave the key stale.
    key = generateKey();
    keyHistory[moveCounter] = key;
}

// Computes the key from the board alone, without reading the stored one, so it can also serve to
// check the key kept up move by move.
uint64_t Board::generateKey() const {
    uint64_t k = 0;
    for (Square s = A1; s <= H8; ++s) {
        if (squares[s] != EMPTY) k ^= pieceKey[squares[s]][s];
    }
    k ^= castleKey[castleRightIndex[castleRights[WHITE] * 4 + castleRights[BLACK]]];
    // The file is enough, because the side to move already settles the rank of the pawn.
    if (enPassant != NO_SQUARE) k ^= enPassantKey[squareFile[enPassant]];
    if (sideToMove == BLACK) k ^= sideKey;
    return k;
}

void Board::printBoard(const std::string& prefix) const {
    // One row is 34 characters wide: two for the rank label and four for each of the eight files.
    static const std::string rule(34, '_');
    Output::line(prefix + rule);
    for (int rank = 7; rank >= 0; --rank) {
        std::string text = prefix;
        text += static_cast<char>('1' + rank);
        text += '|';
        for (int file = 0; file < 8; ++file) {
            const Square s = rank * 8 + file;
            const Piece p = squares[s];
            text += ' ';
            // A letter is printed only where the piece's bitboard agrees with the square array, so
            // a mismatch between the two shows as a blank.
            text += (pieces[p] & squareToBitboard[s]) ? pieceChar[p] : ' ';
            text += " |";
        }
        Output::line(text);
        Output::line(prefix + rule);
    }
    Output::line(prefix + "    a   b   c   d   e   f   g   h ");
}

// The full-move number comes from the caller; moveCounter is not written out.
std::string Board::toFen(int32_t fullMoveNumber) const {
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = squares[rank * 8 + file];
            if (p == EMPTY) {
                ++gap;
                continue;
            }
            if (gap > 0) text += static_cast<char>('0' + gap);
            gap = 0;
            text += pieceChar[p];
        }
        if (gap > 0) text += static_cast<char>('0' + gap);
        if (rank > 0) text += '/';
    }
    text += sideToMove == BLACK ? " b " : " w ";
    std::string rights;
    for (const PieceColor c : {WHITE, BLACK}) {
        for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
            const CastleRight right = sideIndex == 0 ? KING_SIDE_CASTLE : QUEEN_SIDE_CASTLE;
            if ((castleRights[c] & right) == 0) continue;
            char letter = sideIndex == 0 ? 'k' : 'q';
            if (chess960) {
                // K and Q name the outermost rook; an inner one is named by its file.
                const Square rook = castling.rook[c][sideIndex];
                const Piece ownRook = makePiece[c][ROOK];
                const int step = sideIndex == 0 ? 1 : -1;
                // Looks from the rook towards the edge for another rook of its colour. With the
                // king on e1, rooks on f1 and h1 and the right held by f1, K would name h1, so the
                // letter becomes F.
                for (int f = (rook & 7) + step; f >= 0 && f < 8; f += step) {
                    if (squares[(rook & ~7) + f] == ownRook) letter = static_cast<char>('a' + (rook & 7));
                }
            }
            rights += c == WHITE ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
    }
    text += rights.empty() ? "-" : rights;
    text += ' ';
    // Reverses the step made when loading: enPassant holds the pawn's square, FEN wants the square
    // it passed. With White to move, a pawn on e5 (36) is written as e6 (44).
    text += enPassant == NO_SQUARE ? std::string("-")
                                   : squareToString[sideToMove == WHITE ? enPassant + 8 : enPassant - 8];
    text += ' ' + std::to_string(halfMoveClock) + ' ' + std::to_string(fullMoveNumber);
    return text;
}

std::string moveToString(const Move& move) {
    // Also guards the table lookups below, which would otherwise be indexed with a square off the
    // board.
    if (move.from < A1 || move.from > H8 || move.to < A1 || move.to > H8) return std::string();
    std::string text = squareToString[move.from] + squareToString[move.to];
    if (move.promotionPiece >= WHITE_PAWN && move.promotionPiece < EMPTY) {
        // The promotion piece carries a colour, but move text does not, so its type is looked up
        // and written with Black's letter, the lower-case one. A pawn or king code adds nothing.
        const PieceType type = pieceType[move.promotionPiece];
        if (type >= KNIGHT && type <= QUEEN) text += pieceChar[makePiece[BLACK][type]];
    }
    return text;
}
