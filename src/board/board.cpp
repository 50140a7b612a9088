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
    return (fileChar - 'a') + 8 * (rankChar - '1');
}

CastleRight rightsFromField(const std::string& field, const char* both, char kingSide, char queenSide) {
    if (StringUtil::contains(field, both)) return BOTH_SIDE_CASTLE;
    if (field.find(kingSide) != std::string::npos) return KING_SIDE_CASTLE;
    if (field.find(queenSide) != std::string::npos) return QUEEN_SIDE_CASTLE;
    return NO_CASTLE;
}

}  // namespace

Square parseSquare(const std::string& text, size_t at) {
    if (text.size() < at + 2) return NO_SQUARE;
    return squareFromText(text[at], text[at + 1]);
}

Board::Board() {
    setStartPosition();
}

Board::~Board() = default;

void Board::setStartPosition() {
    loadFromFen(START_POSITION_FEN);
}

void Board::loadFromFen(const std::string& fen) {
    std::string placement = firstWord(fen);
    std::string rest = StringUtil::getStringAfter(fen, " ");

    key = 0;
    moveCounter = 0;
    halfMoveClock = 0;
    std::fill(std::begin(pieces), std::end(pieces), Bitboard(0));
    colorPieces[WHITE] = colorPieces[BLACK] = 0;
    std::fill(std::begin(squares), std::end(squares), EMPTY);
    std::memset(keyHistory, 0, sizeof(keyHistory));
    castleRights[WHITE] = castleRights[BLACK] = NO_CASTLE;
    hasCastled[WHITE] = hasCastled[BLACK] = false;
    enPassant = NO_SQUARE;
    sideToMove = COLOR_NONE;

    // Rows are read right to left from h8 downwards, and the fill square runs on across rows
    // without realignment. Placing stops at a1: a longer placement is cut there.
    placement.push_back('/');
    int fill = H8;
    size_t rowStart = 0;
    for (size_t slash = placement.find('/'); slash != std::string::npos && fill >= A1;
         rowStart = slash + 1, slash = placement.find('/', rowStart)) {
        for (size_t i = slash; i > rowStart && fill >= A1;) {
            --i;
            const unsigned char c = static_cast<unsigned char>(placement[i]);
            if (isAsciiLetter(c)) {
                const char* found = std::strchr(pieceChar, c);
                if (found != nullptr) putPiece(static_cast<Piece>(found - pieceChar), fill);
                --fill;
            } else if (isAsciiDigit(c)) {
                fill -= StringUtil::charToInt(static_cast<char>(c));
            }
        }
    }

    sideToMove = (!rest.empty() && rest[0] == 'w') ? WHITE : BLACK;

    rest = StringUtil::getStringAfter(rest, " ");
    const std::string castling = firstWord(rest);
    // A right whose king or rook is not at home would make castling move pieces that are not
    // there, so such rights are dropped.
    CastleRight white = rightsFromField(castling, "KQ", 'K', 'Q');
    CastleRight black = rightsFromField(castling, "kq", 'k', 'q');
    if (squares[E1] != WHITE_KING) white = NO_CASTLE;
    if (squares[H1] != WHITE_ROOK) white = static_cast<CastleRight>(white & ~KING_SIDE_CASTLE);
    if (squares[A1] != WHITE_ROOK) white = static_cast<CastleRight>(white & ~QUEEN_SIDE_CASTLE);
    if (squares[E8] != BLACK_KING) black = NO_CASTLE;
    if (squares[H8] != BLACK_ROOK) black = static_cast<CastleRight>(black & ~KING_SIDE_CASTLE);
    if (squares[A8] != BLACK_ROOK) black = static_cast<CastleRight>(black & ~QUEEN_SIDE_CASTLE);
    castleRights[WHITE] = white;
    castleRights[BLACK] = black;

    rest = StringUtil::getStringAfter(rest, " ");
    const std::string passed = firstWord(rest);
    // enPassant holds the pawn that double-stepped, not the square it passed. The field is
    // believed only when that pawn is really there and the passed square is free; otherwise a
    // generated en-passant capture would take a piece that does not exist.
    if (!passed.empty() && passed[0] != '-') {
        const Square target = parseSquare(passed, 0);
        if (target != NO_SQUARE && squares[target] == EMPTY) {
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
    moveCounter = std::clamp(StringUtil::toInt(rest), 0, MAX_GAME_COUNTER);

    key = generateKey();
    keyHistory[moveCounter] = key;
}

uint64_t Board::generateKey() const {
    uint64_t k = 0;
    for (Square s = A1; s <= H8; ++s) {
        if (squares[s] != EMPTY) k ^= pieceKey[squares[s]][s];
    }
    k ^= castleKey[castleRightIndex[castleRights[WHITE] * 4 + castleRights[BLACK]]];
    if (enPassant != NO_SQUARE) k ^= enPassantKey[squareFile[enPassant]];
    if (sideToMove == BLACK) k ^= sideKey;
    return k;
}

void Board::printBoard(const std::string& prefix) const {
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
            text += (pieces[p] & squareToBitboard[s]) ? pieceChar[p] : ' ';
            text += " |";
        }
        Output::line(text);
        Output::line(prefix + rule);
    }
    Output::line(prefix + "    a   b   c   d   e   f   g   h ");
}

std::string moveToString(const Move& move) {
    if (move.from < A1 || move.from > H8 || move.to < A1 || move.to > H8) return std::string();
    std::string text = squareToString[move.from] + squareToString[move.to];
    if (move.promotionPiece >= WHITE_PAWN && move.promotionPiece < EMPTY) {
        const PieceType type = pieceType[move.promotionPiece];
        if (type >= KNIGHT && type <= QUEEN) text += pieceChar[makePiece[BLACK][type]];
    }
    return text;
}
