// Sizing, clearing and slot selection of the transposition table on its own, without the agent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "tarnwick/agent/transposition_table.h"

namespace {

using Table = SearchAgent::Table;

bool allBytesZero(const Table& table) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table.entries);
    const size_t size = static_cast<size_t>(table.entryCount) * sizeof(Table::Entry);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(TranspositionTableTest, SlotCountIsTheLargestPowerOfTwoThatFitsThirtyTwoBytesASlot) {
    struct Case {
        uint64_t megabytes;
        uint64_t slots;
    };
    // The large sizes are only computed, never allocated.
    const std::vector<Case> cases = {
        {0, 1},
        {1, 32768},
        {2, 65536},
        {3, 65536},
        {63, 1ULL << 20},
        {64, 1ULL << 21},
        {100, 1ULL << 21},
        {127, 1ULL << 21},
        {128, 1ULL << 22},
        {4096, 1ULL << 27},
        {4097, 1ULL << 27},
        // The largest value the "Hash" line can carry: must not wrap in either build.
        {2147483647ULL, 1ULL << 45},
        // Sizes whose byte count does not fit 64 bits saturate instead of wrapping to a
        // small table.
        {1ULL << 48, 1ULL << 63},
        {(1ULL << 49) + 1, 1ULL << 63},
        {1ULL << 49, 1ULL << 63},
        {UINT64_MAX, 1ULL << 63},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashEntryCountFor(c.megabytes), c.slots) << c.megabytes << " MB";
    }
}

TEST(TranspositionTableTest, ConstructionSizesMasksAndClears) {
    struct Case {
        int64_t megabytes;
        uint64_t slots;
    };
    // A negative size never reaches a table from the agent; the table itself treats it as 0.
    const std::vector<Case> cases = {{-3, 1}, {0, 1}, {1, 32768}, {3, 65536}};
    for (const Case& c : cases) {
        Table table(c.megabytes, "DefaultHashTable");
        EXPECT_EQ(table.entryCount, c.slots) << c.megabytes << " MB";
        EXPECT_EQ(table.indexMask, c.slots - 1) << c.megabytes << " MB";
        EXPECT_EQ(table.memorySize, c.megabytes);
        EXPECT_EQ(table.name, "DefaultHashTable");
        EXPECT_EQ(table.writes, 0u);
        EXPECT_TRUE(allBytesZero(table)) << c.megabytes << " MB";
    }
}

TEST(TranspositionTableTest, LargeTablesAreZeroAndHugePageAlignedAlsoWhenMemoryIsReused) {
    // Large tables are mapped fresh and not cleared after allocation: a table built where a
    // written one was released must still read as zero, for the mapped sizes and for the small
    // ones that come from the heap.
    for (int64_t megabytes : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{17}}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        for (int round = 0; round < 3; ++round) {
            Table table(megabytes, "DefaultHashTable");
            ASSERT_TRUE(allBytesZero(table)) << "round " << round;
            const size_t bytes = static_cast<size_t>(table.entryCount) * sizeof(Table::Entry);
            if (bytes >= 2u * 1024 * 1024) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(table.entries) % (2u * 1024 * 1024), 0u);
            }
            std::memset(static_cast<void*>(table.entries), 0xA5, bytes);
        }
    }
}

TEST(TranspositionTableTest, ASizeBeyondEveryAddressSpaceEndsTheProcess) {
    // 2^49 MB is 2^64 bytes at 32 a slot: once it wrapped to a one-slot table.
    EXPECT_EXIT(Table table(int64_t{1} << 49, "DefaultHashTable"), ::testing::ExitedWithCode(1),
                "^Failed to allocate memory for transposition table\\.\n$");
}

TEST(TranspositionTableTest, ClearZeroesEverySlotButKeepsTheWriteCount) {
    Table table(1, "DefaultHashTable");
    for (uint64_t i = 0; i < table.entryCount; i += 97) {
        Table::Entry& slot = table.getEntry(i * 0x9E3779B97F4A7C15ULL);
        slot.key = ~i;
        slot.data.value = -19990;
        slot.data.depth = 7;
        slot.data.flag = EXACT;
        slot.data.moveFrom = 12;
        slot.data.moveTo = 28;
        slot.data.movePromotion = EMPTY;
        slot.data.moveScore = 300;
        slot.data.moveType = 1;
    }
    // The very first and last slot, where an off-by-one clear would miss.
    table.entries[0].key = 1;
    table.entries[table.entryCount - 1].data.moveType = 9;
    table.writes = 41;
    ASSERT_FALSE(allBytesZero(table));

    table.clear();
    EXPECT_TRUE(allBytesZero(table));
    EXPECT_EQ(table.writes, 41u);
}

TEST(TranspositionTableTest, ClearOfATableOfHundredsOfMegabytesZeroesItToo) {
    // Tables this large hand their pages back to the system instead of being written over.
    Table table(256, "DefaultHashTable");  // 2^23 slots, 320 MB
    ASSERT_EQ(table.entryCount, 1ULL << 23);
    for (uint64_t i = 0; i < table.entryCount; i += table.entryCount / 7 + 1) table.entries[i].key = i | 1;
    table.entries[0].data.value = 5;
    table.entries[table.entryCount - 1].data.moveType = 9;
    table.writes = 7;
    table.clear();
    EXPECT_TRUE(allBytesZero(table));
    EXPECT_EQ(table.writes, 7u);
    // And it is usable afterwards, like any cleared table.
    table.getEntry(12345).key = 12345;
    EXPECT_EQ(table.getEntry(12345).key, 12345u);
}

TEST(TranspositionTableTest, OnlyTheKeyBitsUnderTheMaskChooseTheSlot) {
    Table small(1, "DefaultHashTable");  // 2^15 slots
    Table single(0, "DefaultHashTable");
    const uint64_t key = 0x0123456789ABCDEFULL;
    const Table::Entry* home = &small.getEntry(key);
    EXPECT_EQ(home, &small.entries[key & 32767]);

    for (int bit = 15; bit < 64; ++bit) {
        EXPECT_EQ(&small.getEntry(key ^ (1ULL << bit)), home) << "bit " << bit;
    }
    for (int bit = 0; bit < 15; ++bit) {
        EXPECT_NE(&small.getEntry(key ^ (1ULL << bit)), home) << "bit " << bit;
    }
    for (uint64_t k : {uint64_t{0}, uint64_t{1}, key, ~uint64_t{0}}) {
        EXPECT_EQ(&single.getEntry(k), &single.entries[0]);
    }
}

TEST(TranspositionTableTest, ASlotHoldsTheKeyAndThirtyTwoBytesInAll) {
    // Key, value, depth, the move's score, then flag and the four small move fields a byte each:
    // both builds lay a slot out alike, two to a cache line.
    EXPECT_EQ(sizeof(Table::Entry), 32u);
    const SearchAgent::HashData fresh;
    EXPECT_EQ(fresh.value, 0);
    EXPECT_EQ(fresh.depth, 0);
    EXPECT_EQ(fresh.flag, LOWER_BOUND);
    EXPECT_TRUE(fresh.move.sameMove(EMPTY_MOVE));
    EXPECT_EQ(fresh.move.score, EMPTY_MOVE.score);
    EXPECT_EQ(fresh.move.type, 0);
}

TEST(TranspositionTableTest, SlotsStartOnCacheLineBoundaries) {
    for (int64_t megabytes : {0, 1, 4}) {
        Table table(megabytes, "DefaultHashTable");
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.entries) % 64, 0u) << megabytes << " MB";
    }
}

}  // namespace
