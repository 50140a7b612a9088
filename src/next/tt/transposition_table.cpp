/*
 * Packs search results into single 64-bit words and keeps them in a hash table whose buckets are
 * picked by the low bits of the position key. probe() and store() scan the one bucket that key &
 * mask selects and recognise a position when check ^ data gives back its key. store() stamps the
 * current generation into each word, which later lets it rank entries by age and lets hashfull()
 * count only this search's entries. resize() frees the block the buckets live in, so no other
 * thread may probe or store while it runs.
 */
#include "next/tt/transposition_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace next {

namespace {

// Data word: move 16 bits, score 16, eval 16, depth 8, bound 2, generation 6.
inline uint64_t pack(TableMove move, int32_t score, int32_t eval, int32_t depth, Bound bound, uint8_t generation) {
    // Going through the unsigned type of the field's width stops a negative value from
    // sign-extending over the fields above: score -5 becomes 0xFFFB in bits 16-31. Score and eval
    // must fit in 16 signed bits.
    return uint64_t(move) | (uint64_t(uint16_t(int16_t(score))) << 16) | (uint64_t(uint16_t(int16_t(eval))) << 32) |
           (uint64_t(uint8_t(int8_t(depth))) << 48) | (uint64_t(bound) << 56) | (uint64_t(generation & 63) << 58);
}

// The int8_t cast restores the sign, so a stored byte 0xFF reads as depth -1.
inline int32_t depthOf(uint64_t data) { return int8_t(uint8_t(data >> 48)); }
inline uint8_t generationOf(uint64_t data) { return uint8_t(data >> 58); }

}  // namespace

TranspositionTable::TranspositionTable() {
    resize(16);
}

TranspositionTable::~TranspositionTable() {
    std::free(memory);
}

bool TranspositionTable::resize(uint64_t megabytes) {
    if (megabytes < 1) megabytes = 1;
    if (megabytes > MAX_MEGABYTES) megabytes = MAX_MEGABYTES;
    const uint64_t bytes = megabytes * 1024 * 1024;
    // A power of two lets key & mask serve as the index; 16 megabytes of 64-byte buckets give
    // 262144.
    uint64_t count = 1;
    while (count * 2 * sizeof(Bucket) <= bytes) count *= 2;
    if (count * sizeof(Bucket) + 64 > SIZE_MAX) return false;
    // calloc hands out zeroed pages lazily, so a large table costs nothing until it is used.
    void* fresh = std::calloc(static_cast<size_t>(count * sizeof(Bucket) + 64), 1);
    if (fresh == nullptr) return false;
    std::free(memory);
    memory = fresh;
    // The 64 spare bytes leave room to round up to a bucket boundary; memory keeps the unrounded
    // pointer, which free() needs.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(fresh) + 63) & ~uintptr_t(63);
    buckets = new (reinterpret_cast<void*>(aligned)) Bucket[static_cast<size_t>(count)];
    bucketCount = count;
    mask = count - 1;
    sizeMegabytes = megabytes;
    generation = 0;
    return true;
}

void TranspositionTable::clear() {
    for (uint64_t i = 0; i < bucketCount; ++i) {
        for (Entry& e : buckets[i].entries) {
            e.check.store(0, std::memory_order_relaxed);
            e.data.store(0, std::memory_order_relaxed);
        }
    }
    generation = 0;
}

bool TranspositionTable::probe(uint64_t key, TTHit& hit) const {
    const Bucket& bucket = buckets[key & mask];
    for (const Entry& e : bucket.entries) {
        const uint64_t data = e.data.load(std::memory_order_relaxed);
        const uint64_t check = e.check.load(std::memory_order_relaxed);
        // An empty slot has check ^ data equal to 0 and would otherwise match key 0.
        if ((check ^ data) != key || data == 0) continue;
        hit.move = uint16_t(data);
        hit.score = int16_t(uint16_t(data >> 16));
        hit.eval = int16_t(uint16_t(data >> 32));
        hit.depth = int8_t(uint8_t(data >> 48));
        hit.bound = static_cast<Bound>((data >> 56) & 3);
        return true;
    }
    return false;
}

void TranspositionTable::store(uint64_t key, TableMove move, int32_t score, int32_t eval, int32_t depth,
                               Bound bound) {
    Bucket& bucket = buckets[key & mask];
    Entry* target = nullptr;
    int32_t worst = 1 << 30;
    uint64_t oldData = 0;
    for (Entry& e : bucket.entries) {
        const uint64_t data = e.data.load(std::memory_order_relaxed);
        const uint64_t check = e.check.load(std::memory_order_relaxed);
        // A match ends the scan even if a cheaper slot was seen before, so the position's own
        // entry is reused.
        if ((check ^ data) == key && data != 0) {
            target = &e;
            oldData = data;
            break;
        }
        // Replace the shallowest entry, counting entries of earlier searches as much shallower.
        const int32_t age = (generation - generationOf(data)) & 63;
        // Age wraps modulo 64: at generation 2, an entry of generation 62 has age 4, so its depth
        // 20 counts as -12. Empty slots rank below any used one.
        const int32_t value = data == 0 ? -(1 << 20) : depthOf(data) - 8 * age;
        if (value < worst) {
            worst = value;
            target = &e;
        }
    }
    if (oldData != 0) {
        // The same position: keep a deeper entry of this search unless this one is exact, and
        // keep its move when this store has none.
        if (move == 0) move = uint16_t(oldData);
        // A non-exact depth 5 leaves a stored depth 9 alone but overwrites a depth 8.
        if (bound != BOUND_EXACT && generationOf(oldData) == generation && depth + 3 < depthOf(oldData)) return;
    }
    // The depth field is a signed byte.
    if (depth < -100) depth = -100;
    if (depth > 127) depth = 127;
    const uint64_t data = pack(move, score, eval, depth, bound, generation);
    target->data.store(data, std::memory_order_relaxed);
    target->check.store(key ^ data, std::memory_order_relaxed);
}

int32_t TranspositionTable::hashfull() const {
    int32_t used = 0;
    // 250 buckets of four make 1000 entries, so the count is already per mille.
    const uint64_t sample = bucketCount < 250 ? bucketCount : 250;
    for (uint64_t i = 0; i < sample; ++i) {
        for (const Entry& e : buckets[i].entries) {
            const uint64_t data = e.data.load(std::memory_order_relaxed);
            if (data != 0 && generationOf(data) == generation) ++used;
        }
    }
    return sample == 0 ? 0 : static_cast<int32_t>(used * 1000 / (sample * BUCKET_SIZE));
}

}  // namespace next
