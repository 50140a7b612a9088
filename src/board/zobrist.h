// The MT19937-64 generator and the Zobrist key tables drawn from it.
//
// The tables are computed at compile time and are constant-initialised, so they hold their
// values before main and before any static object is built: a tool that never calls
// initializeZobristKeys still gets the right keys. The start-up calls remain and draw the same
// values again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// MT19937-64 exactly as published, so that every build and platform draws the same keys.
class Mt19937_64 {
public:
    constexpr Mt19937_64() = default;

    constexpr void seed(uint64_t value) {
        state[0] = value;
        for (position = 1; position < STATE_WORDS; ++position) {
            state[position] = 6364136223846793005ULL * (state[position - 1] ^ (state[position - 1] >> 62)) +
                              static_cast<uint64_t>(position);
        }
    }

    constexpr void seed(const uint64_t* words, size_t length) {
        seed(19650218ULL);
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

    // Next tempered output; seeds with 5489 when nothing seeded the generator yet.
    constexpr uint64_t next() {
        if (position >= STATE_WORDS) {
            if (position == STATE_WORDS + 1) seed(5489ULL);
            regenerate();
        }
        uint64_t x = state[position++];
        x ^= (x >> 29) & 0x5555555555555555ULL;
        x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
        x ^= (x << 37) & 0xFFF7EEE000000000ULL;
        x ^= (x >> 43);
        return x;
    }

private:
    static constexpr size_t STATE_WORDS = 312;
    static constexpr size_t MIDDLE_WORD = 156;
    static constexpr uint64_t MATRIX_A = 0xB5026F5AA96619E9ULL;
    static constexpr uint64_t UPPER_BITS = 0xFFFFFFFF80000000ULL;
    static constexpr uint64_t LOWER_BITS = 0x7FFFFFFFULL;

    static constexpr uint64_t twist(uint64_t upper, uint64_t lower) {
        const uint64_t x = (upper & UPPER_BITS) | (lower & LOWER_BITS);
        return (x >> 1) ^ ((x & 1) ? MATRIX_A : 0);
    }

    constexpr void regenerate() {
        size_t i = 0;
        for (; i < STATE_WORDS - MIDDLE_WORD; ++i) state[i] = state[i + MIDDLE_WORD] ^ twist(state[i], state[i + 1]);
        for (; i < STATE_WORDS - 1; ++i) state[i] = state[i + MIDDLE_WORD - STATE_WORDS] ^ twist(state[i], state[i + 1]);
        state[STATE_WORDS - 1] = state[MIDDLE_WORD - 1] ^ twist(state[STATE_WORDS - 1], state[0]);
        position = 0;
    }

    uint64_t state[STATE_WORDS] = {};
    size_t position = STATE_WORDS + 1;  // not seeded yet
};

// The engine's fixed seed words.
inline constexpr uint64_t ZOBRIST_SEED_WORDS[4] = {0x12345ULL, 0x23456ULL, 0x34567ULL, 0x45678ULL};

struct ZobristTables {
    std::array<std::array<uint64_t, 64>, 13> piece{};
    uint64_t side = 0;
    std::array<uint64_t, 8> enPassant{};
    std::array<uint64_t, 16> castle{};
};

// Draws the tables from a generator seeded with the engine's words. The draw order fixes every
// key value; keep it.
constexpr ZobristTables drawZobristTables(Mt19937_64& generator) {
    generator.seed(ZOBRIST_SEED_WORDS, 4);
    ZobristTables t;
    for (auto& row : t.piece) {
        for (uint64_t& k : row) k = generator.next();
    }
    t.side = generator.next();
    for (uint64_t& k : t.enPassant) k = generator.next();
    for (uint64_t& k : t.castle) k = generator.next();
    return t;
}

inline constexpr ZobristTables ZOBRIST_TABLES = [] {
    Mt19937_64 generator;
    return drawZobristTables(generator);
}();

extern std::array<std::array<uint64_t, 64>, 13> pieceKey;
extern uint64_t sideKey;
extern std::array<uint64_t, 8> enPassantKey;
extern std::array<uint64_t, 16> castleKey;

// Seeds the generator with the engine's fixed key array, so every run draws the same keys.
void initRandomGenerator();

// Next tempered output; seeds with 5489 when nothing seeded the generator yet.
uint64_t random64();

// Fills the key tables from a freshly seeded generator: the values they already hold.
void initializeZobristKeys();
