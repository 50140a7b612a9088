/*
 * Packs positions into fixed-size shard records, checks them when they are read back, and renders
 * positions as FEN text. fromBoard() makes a record from a board, ShardWriter packs batches of
 * them into an atomic file, and readBlocks() unpacks them again one at a time for a callback. A
 * record is refused as a whole at its first wrong field. The game format shares packMen(),
 * unpackMen(), validEnPassant(), fenOf() and fromBoard(), so a change to one of these can alter
 * both file formats.
 */
#include "next/data/shard.h"

#include "next/data/bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace next::data {

namespace {

bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

// Code 0 is a white pawn, so a zeroed array would be a full board of them.
Record::Record() {
    std::fill(std::begin(piece), std::end(piece), NO_PIECE);
}

bool Record::operator==(const Record& o) const {
    return std::equal(std::begin(piece), std::end(piece), std::begin(o.piece)) && score == o.score &&
           sideToMove == o.sideToMove && result == o.result && castling == o.castling && enPassant == o.enPassant &&
           halfmoveClock == o.halfmoveClock && ply == o.ply;
}

Record fromBoard(const Board& board, int32_t score, uint8_t result, int32_t ply) {
    Record r;
    for (int s = 0; s < 64; ++s) {
        const Piece p = board.squares[s];
        // Whatever lies outside the range of the twelve men is stored as NO_PIECE.
        r.piece[s] = p >= WHITE_PAWN && p <= BLACK_KING ? static_cast<uint8_t>(p) : NO_PIECE;
    }
    r.score = static_cast<int16_t>(std::clamp(score, -SCORE_LIMIT, SCORE_LIMIT));
    r.sideToMove = board.sideToMove == BLACK ? 1 : 0;
    r.result = result;
    r.castling = static_cast<uint8_t>(((board.castleRights[WHITE] & KING_SIDE_CASTLE) ? 1 : 0) |
                                      ((board.castleRights[WHITE] & QUEEN_SIDE_CASTLE) ? 2 : 0) |
                                      ((board.castleRights[BLACK] & KING_SIDE_CASTLE) ? 4 : 0) |
                                      ((board.castleRights[BLACK] & QUEEN_SIDE_CASTLE) ? 8 : 0));
    // The board keeps the pawn that double-stepped; the record, as a FEN, the square it passed.
    r.enPassant = NO_EN_PASSANT;
    // Only ranks 4 and 5 can hold a pawn that has just double-stepped. With Black to move, 28 (e4)
    // is stored as 20 (e3); with White to move, 36 (e5) as 44 (e6).
    if (board.enPassant >= A4 && board.enPassant <= H5) {
        r.enPassant = static_cast<uint8_t>(board.sideToMove == WHITE ? board.enPassant + 8 : board.enPassant - 8);
    }
    // This and the ply have one byte each, so larger counts stay at 255 rather than wrap to small
    // ones.
    r.halfmoveClock = static_cast<uint8_t>(std::clamp(board.halfMoveClock, 0, 255));
    r.ply = static_cast<uint8_t>(std::clamp(ply, 0, 255));
    return r;
}

namespace {

std::string fenPlacement(const uint8_t piece[64]) {
    static const char letters[] = "PNBRQKpnbrqk";
    std::string fen;
    // FEN starts with rank 8, while square 0 is a1. A rank holding r, three empty squares, k, two
    // empty squares and r comes out as r3k2r.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const uint8_t p = piece[rank * 8 + file];
            if (p >= NO_PIECE) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += letters[p];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen;
}

}  // namespace

std::string fenOf(const uint8_t piece[64], uint8_t sideToMove, const std::string& rights, uint8_t enPassant,
                  uint8_t halfmoveClock, int32_t ply) {
    std::string fen = fenPlacement(piece);
    fen += sideToMove ? " b " : " w ";
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    // Square 44 gives 'e' from 44 % 8 = 4 and '6' from 44 / 8 = 5.
    if (enPassant < 64) {
        fen += static_cast<char>('a' + enPassant % 8);
        fen += static_cast<char>('1' + enPassant / 8);
    } else {
        fen += '-';
    }
    // Two plies make a move, counted from 1: ply 7 is in move 4.
    fen += ' ' + std::to_string(halfmoveClock) + ' ' + std::to_string(1 + ply / 2);
    return fen;
}

std::string toFen(const Record& r) {
    std::string rights;
    if (r.castling & 1) rights += 'K';
    if (r.castling & 2) rights += 'Q';
    if (r.castling & 4) rights += 'k';
    if (r.castling & 8) rights += 'q';
    return fenOf(r.piece, r.sideToMove, rights, r.enPassant, r.halfmoveClock, r.ply);
}

// The men follow in square order, two to a byte, the low nibble first. White's king on e1 and
// Black's on e8 alone set bits 4 and 60 and give the first nibble byte 0xB5.
void packMen(const uint8_t piece[64], uint8_t out[MEN_BYTES]) {
    std::memset(out, 0, MEN_BYTES);
    uint64_t occupancy = 0;
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        if (piece[s] >= NO_PIECE) continue;
        occupancy |= uint64_t(1) << s;
        // Men past the 32nd have no nibble and would be written beyond out. Their bits still show
        // in the occupancy, which unpackMen() then refuses.
        if (n < 32) out[8 + n / 2] |= static_cast<uint8_t>((piece[s] & 15) << (4 * (n & 1)));
        ++n;
    }
    putU64(out, occupancy);
}

bool unpackMen(const uint8_t in[MEN_BYTES], uint8_t piece[64], std::string* error) {
    const uint64_t occupancy = getU64(in);
    // Must come before the loop: n indexes 16 bytes of nibbles, enough for 32 men.
    if (__builtin_popcountll(occupancy) > 32) return fail(error, "more than 32 pieces");
    uint8_t out[64];
    std::fill(std::begin(out), std::end(out), NO_PIECE);
    int n = 0, kings[2] = {0, 0};
    for (int s = 0; s < 64; ++s) {
        if (!(occupancy >> s & 1)) continue;
        const uint8_t code = (in[8 + n / 2] >> (4 * (n & 1))) & 15;
        if (code >= NO_PIECE) return fail(error, "piece code above 11");
        if (code == WHITE_KING) ++kings[0];
        if (code == BLACK_KING) ++kings[1];
        out[s] = code;
        ++n;
    }
    // Unused nibbles must be zero, so a given set of men has just one valid encoding.
    for (int i = n; i < 32; ++i) {
        if ((in[8 + i / 2] >> (4 * (i & 1))) & 15) return fail(error, "piece nibble set after the last piece");
    }
    if (kings[0] != 1 || kings[1] != 1) return fail(error, "not one king per side");
    // A rank-8 or rank-1 pawn is no position of a game.
    for (int s = 0; s < 8; ++s) {
        for (int edge : {s, 56 + s}) {
            if (out[edge] == WHITE_PAWN || out[edge] == BLACK_PAWN) return fail(error, "pawn on an end rank");
        }
    }
    // Copied out only after the last check, so a refusal leaves piece as it was.
    std::copy(std::begin(out), std::end(out), piece);
    return true;
}

void pack(const Record& r, uint8_t out[RECORD_BYTES]) {
    packMen(r.piece, out);
    putU16(out + 24, static_cast<uint16_t>(r.score));
    out[26] = r.sideToMove;
    out[27] = r.result;
    out[28] = r.castling;
    out[29] = r.enPassant;
    out[30] = r.halfmoveClock;
    out[31] = r.ply;
}

bool unpack(const uint8_t in[RECORD_BYTES], Record& r, std::string* error) {
    Record out;
    if (!unpackMen(in, out.piece, error)) return false;
    out.score = static_cast<int16_t>(getU16(in + 24));
    if (out.score < -SCORE_LIMIT || out.score > SCORE_LIMIT) return fail(error, "score out of range");
    out.sideToMove = in[26];
    out.result = in[27];
    out.castling = in[28];
    out.enPassant = in[29];
    out.halfmoveClock = in[30];
    out.ply = in[31];
    if (out.sideToMove > 1) return fail(error, "side to move out of range");
    if (out.result > 2) return fail(error, "result out of range");
    if (out.castling > 15) return fail(error, "castling rights out of range");
    if (!validEnPassant(out.enPassant, out.sideToMove)) {
        return fail(error, "en-passant square not on the rank the side to move captures on");
    }
    r = out;
    return true;
}

bool validEnPassant(uint8_t square, uint8_t sideToMove) {
    // White to move captures on rank 6 (40 to 47), Black on rank 3 (16 to 23).
    return square == NO_EN_PASSANT ||
           (sideToMove == 0 ? square >= A6 && square <= H6 : square >= A3 && square <= H3);
}

void packHeader(uint8_t out[HEADER_BYTES]) {
    std::memcpy(out, MAGIC, 8);
    putU32(out + 8, VERSION);
    putU32(out + 12, static_cast<uint32_t>(RECORD_BYTES));
}

bool validHeader(const uint8_t in[HEADER_BYTES]) {
    return std::memcmp(in, MAGIC, 8) == 0 && getU32(in + 8) == VERSION && getU32(in + 12) == RECORD_BYTES;
}

bool ShardWriter::open(const std::string& target, std::string& error) {
    records = 0;
    if (!file.open(target, error)) return false;
    uint8_t header[HEADER_BYTES];
    packHeader(header);
    if (!file.write(header, HEADER_BYTES)) {
        error = "cannot write " + file.temporaryPath();
        return false;
    }
    return true;
}

bool ShardWriter::append(const std::vector<Record>& batch) {
    // The batch goes out in one write, and records grows only when all of it was taken.
    std::vector<uint8_t> bytes(batch.size() * RECORD_BYTES);
    for (size_t i = 0; i < batch.size(); ++i) pack(batch[i], bytes.data() + i * RECORD_BYTES);
    if (!file.write(bytes.data(), bytes.size())) return false;
    records += batch.size();
    return true;
}

bool ShardWriter::commit(std::string& error) {
    return file.commit(error);
}

// True means no damage was met, also when each() asked to stop, so a caller that stops must
// remember why itself. Records before a damaged one may have been passed on by then.
bool readBlocks(const std::string& path, bool (*each)(const Record&, void*), void* context, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    uint8_t header[HEADER_BYTES];
    if (std::fread(header, 1, HEADER_BYTES, file) != HEADER_BYTES || !validHeader(header)) {
        std::fclose(file);
        error = path + ": not a shard (header)";
        return false;
    }
    // A multiple of the record size, so no record is split between two blocks and a remainder
    // shows that the data stopped inside a record.
    std::vector<uint8_t> block(RECORD_BYTES * 4096);
    uint64_t index = 0;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got % RECORD_BYTES != 0) {
            error = path + ": ends inside a record";
            ok = false;
            break;
        }
        for (size_t at = 0; at < got; at += RECORD_BYTES, ++index) {
            Record r;
            std::string why;
            if (!unpack(block.data() + at, r, &why)) {
                error = path + ": record " + std::to_string(index) + ": " + why;
                std::fclose(file);
                return false;
            }
            if (!each(r, context)) {
                std::fclose(file);
                return true;
            }
        }
        // fread() returns less than asked only at the end or on an error, so a short block is the
        // last.
        if (got < block.size()) break;
    }
    std::fclose(file);
    return ok;
}

bool readShard(const std::string& path, std::vector<Record>& records, std::string& error) {
    // Collected aside and swapped in at the end, so on failure the caller's records are unchanged.
    std::vector<Record> out;
    const int64_t count = recordCount(path);
    // The count only saves reallocations; -1 is passed over and the read itself reports the
    // reason.
    if (count > 0) out.reserve(static_cast<size_t>(count));
    if (!forEachRecord(path, [&](const Record& r) { out.push_back(r); return true; }, error)) return false;
    records.swap(out);
    return true;
}

// Judged by the size alone, so the contents are not looked at; a bare header counts as 0 records.
int64_t recordCount(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    const int64_t size = static_cast<int64_t>(info.st_size);
    if (size < static_cast<int64_t>(HEADER_BYTES) || (size - HEADER_BYTES) % RECORD_BYTES != 0) return -1;
    return (size - static_cast<int64_t>(HEADER_BYTES)) / static_cast<int64_t>(RECORD_BYTES);
}

}  // namespace next::data
