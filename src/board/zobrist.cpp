#include "board/zobrist.h"

#include <cstddef>

uint64_t pieceKey[13][64];
uint64_t sideKey;
uint64_t enPassantKey[8];
uint64_t castleKey[16];

namespace {

// MT19937-64 exactly as published, so that every build and platform draws the same keys.
constexpr int STATE_WORDS = 312;
constexpr int MIDDLE_WORD = 156;
constexpr uint64_t MATRIX_A = 0xB5026F5AA96619E9ULL;
constexpr uint64_t UPPER_BITS = 0xFFFFFFFF80000000ULL;
constexpr uint64_t LOWER_BITS = 0x7FFFFFFFULL;

uint64_t state[STATE_WORDS];
int position = STATE_WORDS + 1;  // not seeded yet

void seedSingle(uint64_t seed) {
    state[0] = seed;
    for (position = 1; position < STATE_WORDS; ++position) {
        state[position] = 6364136223846793005ULL * (state[position - 1] ^ (state[position - 1] >> 62)) +
                          static_cast<uint64_t>(position);
    }
}

void seedArray(const uint64_t* words, size_t length) {
    seedSingle(19650218ULL);
    size_t i = 1;
    size_t j = 0;
    for (size_t k = (STATE_WORDS > length ? STATE_WORDS : length); k > 0; --k) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 62)) * 3935559000370003845ULL)) + words[j] + j;
        ++i;
        ++j;
        if (i >= STATE_WORDS) {
            state[0] = state[STATE_WORDS - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (size_t k = STATE_WORDS - 1; k > 0; --k) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 62)) * 2862933555777941757ULL)) - i;
        ++i;
        if (i >= STATE_WORDS) {
            state[0] = state[STATE_WORDS - 1];
            i = 1;
        }
    }
    state[0] = 1ULL << 63;  // non-zero initial state
}

void regenerate() {
    auto twist = [](uint64_t upper, uint64_t lower) {
        const uint64_t x = (upper & UPPER_BITS) | (lower & LOWER_BITS);
        return (x >> 1) ^ ((x & 1) ? MATRIX_A : 0);
    };
    int i = 0;
    for (; i < STATE_WORDS - MIDDLE_WORD; ++i) {
        state[i] = state[i + MIDDLE_WORD] ^ twist(state[i], state[i + 1]);
    }
    for (; i < STATE_WORDS - 1; ++i) {
        state[i] = state[i + (MIDDLE_WORD - STATE_WORDS)] ^ twist(state[i], state[i + 1]);
    }
    state[STATE_WORDS - 1] = state[MIDDLE_WORD - 1] ^ twist(state[STATE_WORDS - 1], state[0]);
    position = 0;
}

}  // namespace

void initRandomGenerator() {
    static const uint64_t seedWords[4] = {0x12345ULL, 0x23456ULL, 0x34567ULL, 0x45678ULL};
    seedArray(seedWords, 4);
}

uint64_t random64() {
    if (position >= STATE_WORDS) {
        if (position == STATE_WORDS + 1) seedSingle(5489ULL);
        regenerate();
    }
    uint64_t x = state[position++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    x ^= (x >> 43);
    return x;
}

void initializeZobristKeys() {
    // The draw order fixes every key value; keep it.
    for (auto& row : pieceKey) {
        for (uint64_t& k : row) k = random64();
    }
    sideKey = random64();
    for (uint64_t& k : enPassantKey) k = random64();
    for (uint64_t& k : castleKey) k = random64();
}
