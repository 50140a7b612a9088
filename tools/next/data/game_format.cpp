/*
 * Packs a game's start, its moves and the file header into fixed bytes and checks them on the way
 * back. Validation comes in two stages: unpackStart() judges the bytes alone, field by field, and
 * setUp() then loads the position on a board and compares what the board kept with what the start
 * claims. startOf() goes the other way, leaning on the shard code for men, castling rights and en
 * passant. Castling rights are numbered 0 to 3, and that number picks the bit, the colour, the
 * side and the rook file.
 */
#include "next/data/game_format.h"

#include <algorithm>
#include <cstring>

#include "next/data/bytes.h"

namespace next::data {

namespace {

bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

constexpr uint8_t CASTLING_RIGHTS = 15;
constexpr uint8_t CHESS960_BIT = 16;

// Right r (0 K, 1 Q, 2 k, 3 q) as the board's colour and side index.
constexpr PieceColor rightColour(int r) {
    return r < 2 ? WHITE : BLACK;
}
// Odd rights are the queen side, index 1 in the board's rook table.
constexpr int rightSide(int r) {
    return r & 1;
}

}  // namespace

// Zero is the code of a white pawn, so an empty board has to be filled in.
GameStart::GameStart() {
    std::fill(std::begin(piece), std::end(piece), NO_PIECE);
}

bool GameStart::operator==(const GameStart& o) const {
    return std::equal(std::begin(piece), std::end(piece), std::begin(o.piece)) && sideToMove == o.sideToMove &&
           result == o.result && castling == o.castling && chess960 == o.chess960 &&
           std::equal(std::begin(rookFile), std::end(rookFile), std::begin(o.rookFile)) &&
           enPassant == o.enPassant && halfmoveClock == o.halfmoveClock && ply == o.ply;
}

GameStart startOf(const Board& board, int32_t ply, uint8_t result) {
    // The record's ply stops at 255, so 0 is passed here and the wider ply is set below.
    const Record r = fromBoard(board, 0, result, 0);
    GameStart s;
    std::copy(std::begin(r.piece), std::end(r.piece), std::begin(s.piece));
    s.sideToMove = r.sideToMove;
    s.result = result;
    s.castling = r.castling;
    s.chess960 = board.chess960;
    for (int right = 0; right < 4; ++right) {
        if (s.castling >> right & 1) {
            // The low three bits of a square are its file: 63 (h8) gives 7. A right not held keeps
            // file 0, as unpackStart() demands.
            s.rookFile[right] = static_cast<uint8_t>(board.castling.rook[rightColour(right)][rightSide(right)] & 7);
        }
    }
    s.enPassant = r.enPassant;
    s.halfmoveClock = r.halfmoveClock;
    s.ply = static_cast<uint16_t>(std::clamp(ply, 0, 65535));
    return s;
}

bool setUp(const GameStart& start, Board& board, std::string& error) {
    // Through a FEN, so that the board sets up its castling squares as for any other position;
    // the rooks are named by their files (Shredder-FEN), which both castling modes read.
    std::string rights;
    for (int right = 0; right < 4; ++right) {
        // Right 0 with rook file 7 adds 'H', right 3 with file 0 adds 'a'.
        if (start.castling >> right & 1) rights += static_cast<char>((right < 2 ? 'A' : 'a') + start.rookFile[right]);
    }
    const std::string fen =
        fenOf(start.piece, start.sideToMove, rights, start.enPassant, start.halfmoveClock, start.ply);
    board.loadFromFen(fen, start.chess960 ? CastlingMode::CHESS960 : CastlingMode::STANDARD);

    // The FEN reader drops what it cannot believe; here that is damage.
    for (int right = 0; right < 4; ++right) {
        const PieceColor c = rightColour(right);
        const CastleRight bit = rightSide(right) == 0 ? KING_SIDE_CASTLE : QUEEN_SIDE_CASTLE;
        const bool held = (start.castling >> right & 1) != 0;
        // Checked in both directions: a right the board dropped and one it holds without being
        // claimed both count as damage.
        if (held != ((board.castleRights[c] & bit) != 0) ||
            (held && board.castling.rook[c][rightSide(right)] != (c == WHITE ? A1 : A8) + start.rookFile[right])) {
            error = "castling right without its king and rook at home";
            return false;
        }
    }
    // The start names the square passed, the board the pawn's own: with White to move, 44 (e6)
    // must match 36 (e5).
    if (start.enPassant != NO_EN_PASSANT &&
        board.enPassant != (start.sideToMove == 0 ? start.enPassant - 8 : start.enPassant + 8)) {
        error = "en-passant square without the pawn that passed it";
        return false;
    }
    if (board.isAttacked(opponent(board.sideToMove), KING)) {
        error = "the side not to move is in check";
        return false;
    }
    return true;
}

void packStart(const GameStart& s, uint16_t positions, uint8_t out[GAME_START_BYTES]) {
    // Clears the reserved byte 31, which nothing below sets and unpackStart() wants zero.
    std::memset(out, 0, GAME_START_BYTES);
    packMen(s.piece, out);
    out[24] = s.sideToMove;
    out[25] = s.result;
    out[26] = static_cast<uint8_t>((s.castling & CASTLING_RIGHTS) | (s.chess960 ? CHESS960_BIT : 0));
    out[27] = s.enPassant;
    uint16_t files = 0;
    // Rook files 7, 0, 7, 0 give 7 + (7 << 6) = 455.
    for (int right = 0; right < 4; ++right) files |= static_cast<uint16_t>((s.rookFile[right] & 7) << (3 * right));
    putU16(out + 28, files);
    out[30] = s.halfmoveClock;
    putU16(out + 32, s.ply);
    putU16(out + 34, positions);
}

bool unpackStart(const uint8_t in[GAME_START_BYTES], GameStart& start, uint16_t& positions, std::string* error) {
    // Filled aside and copied out at the end, so a refused start leaves the caller's values alone.
    GameStart s;
    if (!unpackMen(in, s.piece, error)) return false;
    s.sideToMove = in[24];
    s.result = in[25];
    if (s.sideToMove > 1) return fail(error, "side to move out of range");
    if (s.result > 2) return fail(error, "result out of range");
    if (in[26] & ~(CASTLING_RIGHTS | CHESS960_BIT)) return fail(error, "castling byte out of range");
    s.castling = in[26] & CASTLING_RIGHTS;
    s.chess960 = (in[26] & CHESS960_BIT) != 0;
    s.enPassant = in[27];
    if (!validEnPassant(s.enPassant, s.sideToMove)) {
        return fail(error, "en-passant square not on the rank the side to move captures on");
    }
    const uint16_t files = getU16(in + 28);
    if (files >> 12) return fail(error, "castling rook files out of range");
    for (int right = 0; right < 4; ++right) {
        s.rookFile[right] = static_cast<uint8_t>((files >> (3 * right)) & 7);
        if (!(s.castling >> right & 1) && s.rookFile[right] != 0) return fail(error, "rook file of a right not held");
    }
    s.halfmoveClock = in[30];
    if (in[31] != 0) return fail(error, "reserved byte set");
    s.ply = getU16(in + 32);
    const uint16_t count = getU16(in + 34);
    if (count == 0) return fail(error, "a game without positions");
    start = s;
    positions = count;
    return true;
}

// From e2 (12) to e4 (28) is 12 + 28 * 64 = 1804; e7 to e8 with a queen is 52 + 60 * 64 + 4 * 4096
// = 20276.
uint16_t encodeMove(const Move& move) {
    const uint16_t promotion =
        move.promotionPiece == EMPTY ? 0 : static_cast<uint16_t>(pieceType[move.promotionPiece]);
    return static_cast<uint16_t>((move.from & 63) | ((move.to & 63) << 6) | (promotion << 12));
}

bool decodeMove(uint16_t code, PieceColor side, Square& from, Square& to, int32_t& promotion) {
    // Code 0 would be a1 to a1, which no move is, so it is free to mean none.
    if (code == NO_MOVE_CODE || (code >> 15) != 0) return false;
    const int type = (code >> 12) & 7;
    if (type > QUEEN) return false;
    from = code & 63;
    to = (code >> 6) & 63;
    promotion = type == 0 ? EMPTY : makePiece[side][type];
    return true;
}

void packGameHeader(uint8_t out[GAME_HEADER_BYTES]) {
    std::memcpy(out, GAME_MAGIC, 8);
    putU32(out + 8, GAME_VERSION);
    // The two sizes are stored so that validGameHeader() turns away a file laid out otherwise,
    // even under the same version.
    putU16(out + 12, static_cast<uint16_t>(GAME_START_BYTES));
    putU16(out + 14, static_cast<uint16_t>(GAME_POSITION_BYTES));
}

bool validGameHeader(const uint8_t in[GAME_HEADER_BYTES]) {
    return std::memcmp(in, GAME_MAGIC, 8) == 0 && getU32(in + 8) == GAME_VERSION &&
           getU16(in + 12) == GAME_START_BYTES && getU16(in + 14) == GAME_POSITION_BYTES;
}

}  // namespace next::data
