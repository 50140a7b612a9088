// Single-slot, always-replace hash table indexed by the low bits of the key.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <string>
#include <type_traits>

template <typename Key, typename Data>
struct HashEntry {
    Key key;
    Data data;
};

// Number of slots for a size in megabytes: the largest power of two P with 32 * P <= size * 2^20,
// one slot for size 0. Unsigned 64-bit throughout, so both builds agree.
inline uint64_t hashEntryCountFor(uint64_t megabytes) {
    // megabytes * 2^20 / 32 slots at most. A product that does not fit would wrap to a small
    // table; saturated, it asks for more than any process can have, and the allocation fails.
    const uint64_t target = megabytes > UINT64_MAX / 32768ULL ? UINT64_MAX : megabytes * 32768ULL;
    if (target == 0) return 1;
    uint64_t count = 1;
    while (count <= target / 2) count <<= 1;
    return count;
}

template <typename Key, typename Data>
class TranspositionTable {
public:
    typedef HashEntry<Key, Data> Entry;
    static_assert(std::is_trivially_copyable_v<Entry>, "slots are cleared bytewise");

    TranspositionTable(int64_t megabytes, const std::string& tableName)
        : memorySize(megabytes), name(tableName), entryCount(0), indexMask(0), entries(nullptr), writes(0) {
        uint64_t count = hashEntryCountFor(megabytes < 0 ? 0 : static_cast<uint64_t>(megabytes));
        // A 32-bit process cannot address tables of some sizes at all: that is the same
        // failure as an allocation that the system refuses.
        if (count > SIZE_MAX / sizeof(Entry)) failAllocation();
        entries = allocateEntries(static_cast<size_t>(count) * sizeof(Entry), mappedBytes);
        if (entries == nullptr) failAllocation();
        entryCount = count;
        indexMask = count - 1;
        // The memory comes zeroed from the system: clearing it again would only fault in every
        // page (seconds for a table of gigabytes) to write the zeros it already holds.
    }

    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    virtual ~TranspositionTable() {
        if (mappedBytes != 0) {
            munmap(entries, mappedBytes);
        } else {
            std::free(entries);
        }
    }

    void clear() {
        const size_t bytes = static_cast<size_t>(entryCount) * sizeof(Entry);
        // A table of gigabytes written over faults in every page, seconds even when the table
        // was never used (the new game an interface starts right after setting the size). Its
        // pages are handed back instead, and the system gives zeroed ones on the next touch.
        // Smaller tables, the default among them, are written over as ever.
        if (mappedBytes >= RELEASE_ON_CLEAR_BYTES && madvise(entries, mappedBytes, MADV_DONTNEED) == 0) return;
        std::memset(static_cast<void*>(entries), 0, bytes);
    }

    Entry& getEntry(Key key) { return entries[static_cast<size_t>(key & indexMask)]; }

    int64_t memorySize;
    std::string name;
    uint64_t entryCount;
    uint64_t indexMask;
    Entry* entries;
    uint64_t writes;

private:
    // Bytes of the private mapping that holds a large table; 0 when the table came from aligned_alloc.
    size_t mappedBytes = 0;
    static constexpr size_t RELEASE_ON_CLEAR_BYTES = size_t{256} << 20;

    // Zeroed memory. Large tables are mapped fresh from the system, which hands out pages zeroed
    // on first touch, aligned to and advised as huge pages: every probe lands on a random slot,
    // and with small pages nearly every one also misses the address translation cache.
    static Entry* allocateEntries(size_t bytes, size_t& mapped) {
        constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;
        mapped = 0;
        if (bytes < HUGE_PAGE) {
            // Aligned to a cache line, so that slots whose size divides one never straddle two.
            constexpr size_t LINE = 64;
            const size_t rounded = (bytes + LINE - 1) / LINE * LINE;
            void* memory = std::aligned_alloc(LINE, rounded);
            if (memory != nullptr) std::memset(memory, 0, rounded);
            return static_cast<Entry*>(memory);
        }
        const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        if (rounded < bytes || rounded > SIZE_MAX - HUGE_PAGE) return nullptr;
        // Map one huge page more than needed, then give back what lies before the first aligned
        // address and after the table.
        const size_t reserved = rounded + HUGE_PAGE;
        void* memory = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
        const uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        const size_t head = aligned - start;
        if (head != 0) munmap(memory, head);
        const size_t tail = reserved - head - rounded;
        if (tail != 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
#endif
        mapped = rounded;
        return reinterpret_cast<Entry*>(aligned);
    }

    [[noreturn]] static void failAllocation() {
        std::fputs("Failed to allocate memory for transposition table.\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
};
