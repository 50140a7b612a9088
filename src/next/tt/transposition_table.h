// The transposition table of tarnwick-next, shared by all search threads.
//
// An entry is two 64-bit words: the data and the key XOR the data. The words are written and
// read with relaxed atomics, so two threads writing the same entry at once may leave the key
// word of one and the data word of the other; such a torn entry fails the key check on the
// next probe and is treated as a miss.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "next/tt/table_move.h"

namespace next {

enum Bound : uint8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

// A probe's result, unpacked.
struct TTHit {
    TableMove move;
    int16_t score;  // relative to the node: mate distances are stored from the entry's node
    int16_t eval;
    int8_t depth;
    Bound bound;
};

class TranspositionTable {
public:
    TranspositionTable();
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Largest size in megabytes that a build can address.
    static constexpr uint64_t MAX_MEGABYTES = sizeof(void*) >= 8 ? (uint64_t(1) << 25) : 2048;

    // Replaces the table with a cleared one of at most that many megabytes (rounded down to a
    // power of two buckets). False when the memory cannot be had; the old table then stays.
    bool resize(uint64_t megabytes);
    void clear();
    // Called once per search: entries of older searches are replaced first.
    void newSearch() { generation = static_cast<uint8_t>((generation + 1) & 63); }

    bool probe(uint64_t key, TTHit& hit) const;
    void store(uint64_t key, TableMove move, int32_t score, int32_t eval, int32_t depth, Bound bound);
    void prefetch(uint64_t key) const { __builtin_prefetch(&buckets[key & mask]); }

    // Per mille of the sampled entries written by the current search.
    int32_t hashfull() const;
    uint64_t megabytes() const { return sizeMegabytes; }

private:
    struct Entry {
        std::atomic<uint64_t> check;  // key ^ data
        std::atomic<uint64_t> data;
    };
    static constexpr int BUCKET_SIZE = 4;
    struct alignas(64) Bucket {
        Entry entries[BUCKET_SIZE];
    };

    Bucket* buckets = nullptr;
    void* memory = nullptr;
    uint64_t mask = 0;
    uint64_t bucketCount = 0;
    uint64_t sizeMegabytes = 0;
    uint8_t generation = 0;
};

}  // namespace next
