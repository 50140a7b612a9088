#include "board/zobrist.h"

constinit std::array<std::array<uint64_t, 64>, 13> pieceKey = ZOBRIST_TABLES.piece;
constinit uint64_t sideKey = ZOBRIST_TABLES.side;
constinit std::array<uint64_t, 8> enPassantKey = ZOBRIST_TABLES.enPassant;
constinit std::array<uint64_t, 16> castleKey = ZOBRIST_TABLES.castle;

namespace {

Mt19937_64 generator;

}  // namespace

void initRandomGenerator() {
    generator.seed(ZOBRIST_SEED_WORDS, 4);
}

uint64_t random64() {
    return generator.next();
}

void initializeZobristKeys() {
    // Seeded here as well, so that a caller that skips initRandomGenerator, or draws from the
    // generator first, cannot fill the tables with other values.
    const ZobristTables t = drawZobristTables(generator);
    pieceKey = t.piece;
    sideKey = t.side;
    enPassantKey = t.enPassant;
    castleKey = t.castle;
}
