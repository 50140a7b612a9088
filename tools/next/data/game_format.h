// Self-play games for tarnwick-next's network, stored whole: each game's start position once,
// then every ply as its move and the search score, about four bytes a position. All little-
// endian:
//
//   file header (16 bytes): "TWNKGAME", u32 version (1), u16 start bytes (36), u16 bytes per
//                           position (4)
//   game: start (36 bytes)  u64 occupancy, u8[16] piece nibbles (as a shard record's men)
//                           u8 side to move (0 white, 1 black)
//                           u8 result for White (0 loss, 1 draw, 2 win)
//                           u8 castling rights (bit 0 K, 1 Q, 2 k, 3 q), bit 4 Chess960 (castling
//                              written as the king taking its own rook); other bits 0
//                           u8 en-passant square as a FEN gives it (64: none)
//                           u16 files of the castling rooks, 3 bits each (K, Q, k, q from bit 0);
//                               0 for a right not held, bits 12-15 0
//                           u8 halfmove clock, u8 0
//                           u16 plies since the game's start (the random opening included)
//                           u16 number of positions that follow (at least 1)
//         positions         u16 move (bits 0-5 from, 6-11 to, 12-14 promotion: 0 none, 1 knight,
//                               2 bishop, 3 rook, 4 queen; bit 15 0), 0 for none: only the last
//                               position of a game may have none
//                           i16 search score in centipawns, the mover's view (-32768 never)
//
// Every ply after the random opening is stored, checks, captures and promotions included; the
// reader decides what to use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "next/data/shard.h"

namespace next::data {

inline constexpr char GAME_MAGIC[8] = {'T', 'W', 'N', 'K', 'G', 'A', 'M', 'E'};
inline constexpr uint32_t GAME_VERSION = 1;
inline constexpr size_t GAME_HEADER_BYTES = 16;
inline constexpr size_t GAME_START_BYTES = 36;
inline constexpr size_t GAME_POSITION_BYTES = 4;
inline constexpr uint16_t NO_MOVE_CODE = 0;
inline constexpr uint32_t MAX_GAME_POSITIONS = 65535;

// The position a game starts from, unpacked.
struct GameStart {
    uint8_t piece[64];  // NO_PIECE for an empty square
    uint8_t sideToMove = 0;
    uint8_t result = DRAW;
    uint8_t castling = 0;  // bit 0 K, 1 Q, 2 k, 3 q
    bool chess960 = false;
    uint8_t rookFile[4] = {0, 0, 0, 0};  // K, Q, k, q; 0 where the right is not held
    uint8_t enPassant = NO_EN_PASSANT;
    uint8_t halfmoveClock = 0;
    uint16_t ply = 0;

    GameStart();
    bool operator==(const GameStart& other) const;
};

// The start of a game at this board (plies since the game's start capped at 65535, the
// halfmove clock at 255).
GameStart startOf(const Board& board, int32_t ply, uint8_t result);

// Sets the board to the start position; false (with the reason) when it is no position of a
// game: a castling right whose king and rook are not at home, an en-passant square without the
// pawn that passed it, the side not to move in check.
bool setUp(const GameStart& start, Board& board, std::string& error);

// Bytes of a start and back; unpackStart refuses what no game gives (the men as a shard's
// reader refuses them, a field out of its range, a game of no positions).
void packStart(const GameStart& start, uint16_t positions, uint8_t out[GAME_START_BYTES]);
bool unpackStart(const uint8_t in[GAME_START_BYTES], GameStart& start, uint16_t& positions, std::string* error);

// A move's 16 bits and back. decodeMove gives the promotion as the board's piece of `side`
// (EMPTY for none) and refuses bit 15, promotion codes above 4 and NO_MOVE_CODE.
uint16_t encodeMove(const Move& move);
bool decodeMove(uint16_t code, PieceColor side, Square& from, Square& to, int32_t& promotion);

void packGameHeader(uint8_t out[GAME_HEADER_BYTES]);
bool validGameHeader(const uint8_t in[GAME_HEADER_BYTES]);

}  // namespace next::data
