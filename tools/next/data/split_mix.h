// A small random generator of our own (SplitMix64), so that openings, shuffles and hold-out
// splits depend on no library's generators or distributions.
#pragma once

#include <cstdint>

namespace next::data {

struct SplitMix {
    uint64_t state;

    // The finaliser alone: a well-spread hash of a number.
    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint64_t next() { return mix(state += 0x9E3779B97F4A7C15ULL); }
    // Below n, near enough to uniform for n far below 2^64.
    uint64_t below(uint64_t n) { return next() % n; }
};

}  // namespace next::data
