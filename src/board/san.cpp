#include "board/san.h"

#include "board/legal_moves.h"
#include "board/move_list.h"

namespace {

constexpr char PIECE_LETTERS[] = "PNBRQK";

PieceType pieceFromLetter(char letter) {
    switch (letter) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return PIECETYPE_NONE;
    }
}

// Promotions are also read in lower case ("e8q"); a target square never ends in a letter, so
// there is nothing to confuse them with.
PieceType promotionFromLetter(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    const PieceType type = pieceFromLetter(letter);
    return type == KING ? PIECETYPE_NONE : type;
}

bool isFile(char c) {
    return c >= 'a' && c <= 'h';
}

bool isRank(char c) {
    return c >= '1' && c <= '8';
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isCapture(const Board& board, const Move& move) {
    if (board.isCastling(move)) return false;
    if (board.squares[move.to] != EMPTY) return true;
    // A pawn that changes file onto an empty square takes en passant.
    return pieceType[board.squares[move.from]] == PAWN && squareFile[move.from] != squareFile[move.to];
}

// "O-O", "0-0", "o-o" and the queen-side forms; 0 when the text is none of them, else the
// number of rook-side steps: 2 for the king side, 3 for the queen side.
int castlingForm(const std::string& text) {
    std::string plain;
    for (const char c : text) {
        if (c == 'O' || c == '0' || c == 'o') plain += 'O';
        else if (c == '-') continue;
        else return 0;
    }
    if (plain == "OO") return 2;
    if (plain == "OOO") return 3;
    return 0;
}

// What a SAN text asks for, once the marks around it are taken off.
struct SanParts {
    PieceType piece = PAWN;
    bool anyPiece = false;  // coordinates only ("g1f3"): whatever stands on the starting square
    int fromFile = -1;
    int fromRank = -1;
    Square to = NO_SQUARE;
    PieceType promotion = PIECETYPE_NONE;
};

// Takes off check and annotation marks and an en-passant suffix at the end.
std::string withoutSuffixes(std::string text) {
    for (bool changed = true; changed;) {
        changed = false;
        while (!text.empty() && (text.back() == '+' || text.back() == '#' || text.back() == '!' || text.back() == '?')) {
            text.pop_back();
            changed = true;
        }
        for (const char* tail : {"e.p.", "e.p", "ep"}) {
            // Only after a square: "ep" alone or after a piece letter is no suffix.
            const std::string t = tail;
            if (endsWith(text, t) && text.size() >= t.size() + 2 && isRank(text[text.size() - t.size() - 1])) {
                text.resize(text.size() - t.size());
                changed = true;
                break;
            }
        }
    }
    return text;
}

bool parseParts(const std::string& given, SanParts& parts) {
    std::string text;
    for (const char c : given) {
        if (c == 'x' || c == ':' || c == '-' || c == '=' || c == ' ') continue;
        text += c;
    }
    if (text.empty()) return false;
    size_t at = 0;
    const PieceType piece = pieceFromLetter(text[0]);
    if (piece != PIECETYPE_NONE) {
        parts.piece = piece;
        at = 1;
    } else if (text[0] == 'P') {
        at = 1;  // "Pe4": the pawn named
    }
    size_t end = text.size();
    if (end > at && !isRank(text[end - 1])) {
        parts.promotion = promotionFromLetter(text[end - 1]);
        if (parts.promotion == PIECETYPE_NONE) return false;
        --end;
    }
    if (end < at + 2 || !isFile(text[end - 2]) || !isRank(text[end - 1])) return false;
    parts.to = (text[end - 2] - 'a') + 8 * (text[end - 1] - '1');
    const std::string middle = text.substr(at, end - 2 - at);
    if (middle.size() > 2) return false;
    for (const char c : middle) {
        if (isFile(c) && parts.fromFile < 0 && parts.fromRank < 0) parts.fromFile = c - 'a';
        else if (isRank(c) && parts.fromRank < 0) parts.fromRank = c - '1';
        else return false;
    }
    if (parts.promotion != PIECETYPE_NONE && parts.piece != PAWN) return false;
    parts.anyPiece = at == 0 && parts.fromFile >= 0 && parts.fromRank >= 0;
    return true;
}

bool fits(const Board& board, const Move& move, const SanParts& parts) {
    const PieceType moving = pieceType[board.squares[move.from]];
    if (!parts.anyPiece && moving != parts.piece) return false;
    if (parts.fromFile >= 0 && squareFile[move.from] != parts.fromFile) return false;
    if (parts.fromRank >= 0 && squareRank[move.from] != parts.fromRank) return false;
    const PieceType promotion = move.promotionPiece == EMPTY ? PIECETYPE_NONE : pieceType[move.promotionPiece];
    // A promotion without its piece fits all four, which makes it ambiguous.
    if (parts.promotion != PIECETYPE_NONE && promotion != parts.promotion) return false;
    if (move.to == parts.to) return true;
    // Castling written as the king's move onto its target square: in Chess960 the move itself
    // goes onto the rook's square.
    return moving == KING && board.isCastling(move) && board.castlingSquares(move).kingTo == parts.to;
}

SanStatus pick(const std::vector<Move>& candidates, Move& move) {
    if (candidates.empty()) return SanStatus::ILLEGAL;
    if (candidates.size() > 1) return SanStatus::AMBIGUOUS;
    move = candidates[0];
    return SanStatus::OK;
}

}  // namespace

std::string moveToSan(const Board& board, const Move& move) {
    std::string text;
    const PieceType moving = pieceType[board.squares[move.from]];
    if (board.isCastling(move)) {
        text = move.to > move.from ? "O-O" : "O-O-O";
    } else {
        const bool capture = isCapture(board, move);
        if (moving == PAWN) {
            if (capture) text += static_cast<char>('a' + squareFile[move.from]);
        } else {
            text += PIECE_LETTERS[moving];
            // The other pieces of the kind that may go to the same square decide what is named.
            bool clash = false, sameFile = false, sameRank = false;
            for (const Move& other : LegalMoves(board)) {
                if (other.to != move.to || other.from == move.from || board.isCastling(other) ||
                    board.squares[other.from] != board.squares[move.from]) {
                    continue;
                }
                clash = true;
                sameFile |= squareFile[other.from] == squareFile[move.from];
                sameRank |= squareRank[other.from] == squareRank[move.from];
            }
            if (clash && (!sameFile || sameRank)) text += static_cast<char>('a' + squareFile[move.from]);
            if (clash && sameFile) text += static_cast<char>('1' + squareRank[move.from]);
        }
        if (capture) text += 'x';
        text += squareToString[move.to];
        if (move.promotionPiece != EMPTY) {
            text += '=';
            text += PIECE_LETTERS[pieceType[move.promotionPiece]];
        }
    }
    Board after = board;
    MoveBackup backup;
    after.doMove(move, backup);
    if (after.isAttacked(after.sideToMove, KING)) text += after.hasLegalMove() ? '+' : '#';
    return text;
}

SanStatus sanToMove(const Board& board, const std::string& given, Move& move) {
    const std::string text = withoutSuffixes(given);
    if (text.empty() || text.size() > 16) return SanStatus::MALFORMED;
    const LegalMoves legal(board);
    std::vector<Move> candidates;
    if (const int form = castlingForm(text)) {
        for (const Move& m : legal) {
            if (!board.isCastling(m)) continue;
            const bool kingSide = m.to > m.from;
            if (kingSide == (form == 2)) candidates.push_back(m);
        }
        return pick(candidates, move);
    }
    SanParts parts;
    if (!parseParts(text, parts)) return SanStatus::MALFORMED;
    for (const Move& m : legal) {
        if (fits(board, m, parts)) candidates.push_back(m);
    }
    // A king's move onto a square next to it and a castling onto the same square (Chess960,
    // the rook beside the king): the plain king's move is meant.
    if (candidates.size() == 2 && board.isCastling(candidates[0]) != board.isCastling(candidates[1])) {
        move = board.isCastling(candidates[0]) ? candidates[1] : candidates[0];
        return SanStatus::OK;
    }
    return pick(candidates, move);
}
