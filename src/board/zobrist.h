// The MT19937-64 generator and the Zobrist key tables drawn from it.
#pragma once

#include <cstdint>

extern uint64_t pieceKey[13][64];
extern uint64_t sideKey;
extern uint64_t enPassantKey[8];
extern uint64_t castleKey[16];

// Seeds the generator with the engine's fixed key array, so every run draws the same keys.
void initRandomGenerator();

// Next tempered output; seeds with 5489 when nothing seeded the generator yet.
uint64_t random64();

// Fills the key tables; must run after initRandomGenerator and before any Board exists.
void initializeZobristKeys();
