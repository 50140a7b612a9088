// Shards of self-play positions for tarnwick-next's evaluation and network: one file per seed,
// a 16-byte header and fixed 32-byte records, all little-endian.
//
//   header: "TWNKDATA", u32 version (1), u32 record size (32)
//   record: u64 occupancy (bit s = square s, a1 = 0 ... h8 = 63)
//           u8[16] piece codes of the occupied squares in ascending order, 4 bits each, low
//                  nibble first; code = type + 6 * colour (pawn 0 ... king 5; white 0, black 1)
//           i16 search score, centipawns, side to move's view, within [-10000, 10000]
//           u8 side to move (0 white, 1 black)
//           u8 game result for White (0 loss, 1 draw, 2 win)
//           u8 castling rights (bit 0 K, 1 Q, 2 k, 3 q)
//           u8 en-passant square as a FEN gives it, after any double step (64: none)
//           u8 halfmove clock (at most 255)
//           u8 plies since the start of the game (at most 255)
//
// The network trainer reads the same bytes, so the layout never changes within a version.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "board/board.h"
#include "next/data/atomic_file.h"

namespace next::data {

inline constexpr char MAGIC[8] = {'T', 'W', 'N', 'K', 'D', 'A', 'T', 'A'};
inline constexpr uint32_t VERSION = 1;
inline constexpr size_t HEADER_BYTES = 16;
inline constexpr size_t RECORD_BYTES = 32;
inline constexpr int32_t SCORE_LIMIT = 10000;
inline constexpr uint8_t NO_EN_PASSANT = 64;
inline constexpr uint8_t NO_PIECE = 12;
inline constexpr size_t MEN_BYTES = 24;

enum Result : uint8_t { BLACK_WINS = 0, DRAW = 1, WHITE_WINS = 2 };

// A record unpacked: the piece on every square (12 for none) and the rest as stored.
struct Record {
    uint8_t piece[64];
    int16_t score = 0;
    uint8_t sideToMove = 0;
    uint8_t result = DRAW;
    uint8_t castling = 0;
    uint8_t enPassant = NO_EN_PASSANT;
    uint8_t halfmoveClock = 0;
    uint8_t ply = 0;

    Record();
    bool operator==(const Record& other) const;
};

// The position of the board with its search score (side to move's view; clamped), the game's
// result and the plies played since the game's start (both capped as the format says).
Record fromBoard(const Board& board, int32_t score, uint8_t result, int32_t ply);

// A FEN of the position (move number from the ply count); the record must be valid.
std::string toFen(const Record& record);
// A FEN of the men of the squares (NO_PIECE for none), the side to move (0 white, 1 black), a
// castling field (empty for none), the en-passant square (NO_EN_PASSANT for none), the clock
// and the move number of the ply.
std::string fenOf(const uint8_t piece[64], uint8_t sideToMove, const std::string& rights, uint8_t enPassant,
                  uint8_t halfmoveClock, int32_t ply);

// Bytes of a record and back. unpack refuses bytes no valid position gives: more than 32
// pieces, a code above 11, a set nibble after the last piece, not exactly one king per side, a
// field out of its range; `error` then says which.
void pack(const Record& record, uint8_t out[RECORD_BYTES]);
bool unpack(const uint8_t in[RECORD_BYTES], Record& record, std::string* error = nullptr);

// The men of a position as both data formats store them: u64 occupancy, then the piece codes
// of the occupied squares (12 for none in `piece`). unpackMen refuses what unpack refuses of
// them: more than 32 men, a code above 11, a nibble after the last man, not one king a side,
// a pawn on an end rank.
void packMen(const uint8_t piece[64], uint8_t out[MEN_BYTES]);
bool unpackMen(const uint8_t in[MEN_BYTES], uint8_t piece[64], std::string* error);

// Whether an en-passant square (as a FEN gives it, NO_EN_PASSANT for none) lies on the rank
// the side to move (0 white, 1 black) captures on.
bool validEnPassant(uint8_t square, uint8_t sideToMove);

// The header bytes, and whether given bytes are one.
void packHeader(uint8_t out[HEADER_BYTES]);
bool validHeader(const uint8_t in[HEADER_BYTES]);

// Writes a shard under a temporary name beside its final one and gives it that name only when
// commit() succeeds, so an interrupted run leaves no shard; never replaces an existing file.
class ShardWriter {
public:
    ShardWriter() = default;  // dropped without commit(): the temporary file is removed
    ShardWriter(const ShardWriter&) = delete;
    ShardWriter& operator=(const ShardWriter&) = delete;

    // False (with the reason) when the shard exists already or the file cannot be made.
    bool open(const std::string& path, std::string& error);
    bool append(const std::vector<Record>& records);
    bool commit(std::string& error);
    uint64_t count() const { return records; }
    const std::string& temporaryPath() const { return file.temporaryPath(); }

private:
    AtomicFile file;
    uint64_t records = 0;
};

// Reads a whole shard; false with the reason for a missing file, a bad header, a size that is
// not the header plus whole records, or an invalid record (its index in the reason).
bool readShard(const std::string& path, std::vector<Record>& records, std::string& error);

// Reads a shard record by record without keeping it whole: the callback sees each record and
// returns false to stop early.
template <typename F>
bool forEachRecord(const std::string& path, F&& callback, std::string& error);

// The number of records a shard's size gives, or -1 when the file is not a valid shard size.
int64_t recordCount(const std::string& path);

// Implementation of forEachRecord by blocks.
bool readBlocks(const std::string& path, bool (*each)(const Record&, void*), void* context, std::string& error);

template <typename F>
bool forEachRecord(const std::string& path, F&& callback, std::string& error) {
    return readBlocks(
        path, [](const Record& r, void* c) { return (*static_cast<std::remove_reference_t<F>*>(c))(r); }, &callback,
        error);
}

}  // namespace next::data
