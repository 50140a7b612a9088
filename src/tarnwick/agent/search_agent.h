// The single object through which the commands drive the engine: position, limits, the running
// flag, the transposition tables and the search thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <vector>

#include "tarnwick/agent/transposition_table.h"
#include "board/board.h"

enum SearchMode : int32_t {
    TIME_CONTROL = 0,
    FIXED_DEPTH = 1,
    MOVES_TO_GO = 2,
    MOVE_TIME = 3,
    SEARCH_MOVES = 4,
    INFINITE = 5
};

enum HashFlag : int32_t { LOWER_BOUND = 0, UPPER_BOUND = 1, EXACT = 2 };

class SearchAgent {
public:
    struct HashData {
        int32_t value = 0;
        int32_t depth = 0;
        int32_t flag = LOWER_BOUND;
        Move move = EMPTY_MOVE;
    };
    // What a slot keeps of a HashData: the same fields, the flag and the move's squares, piece
    // and type (all below 128 for any move the engine makes) in a byte each, so that with the key
    // a slot takes 32 bytes and never straddles a cache line. Read back it gives the stored
    // HashData field for field; a zeroed slot reads as all zeros, as it always did.
    struct HashSlot {
        int32_t value;
        int32_t depth;
        int32_t moveScore;
        int8_t flag;
        int8_t moveFrom;
        int8_t moveTo;
        int8_t movePromotion;
        int8_t moveType;
        int8_t unused[7];

        HashData unpack() const {
            HashData data;
            data.value = value;
            data.depth = depth;
            data.flag = flag;
            data.move = {moveFrom, moveTo, movePromotion, moveScore, moveType};
            return data;
        }
    };
    typedef TranspositionTable<uint64_t, HashSlot> Table;
    static_assert(sizeof(Table::Entry) == 32, "two slots to a cache line");

    static SearchAgent& getInstance() {
        if (instance == nullptr) instance = new SearchAgent();
        return *instance;
    }

    void createHashTable();
    void resizeHash(int64_t megabytes);
    void clearHash();
    void setPositionFromFen(const std::string& fen);
    void setPositionFromMoves(const std::string& moves);
    void newGame();
    void startSearch();
    void stopSearch();
    int32_t getTimeToSearch();
    void setThreadNumber(int32_t count) { threadNumber = count; }

    bool hashPut(const Board& board, int32_t value, int32_t depth, int32_t ply, int32_t mateThreshold,
                 int32_t flag, const Move& move);
    bool hashGet(const Board& board, HashData& data);

    // The table in use, or nullptr when currentTable lies outside the list.
    Table* table() { return currentTable < hashTables.size() ? hashTables[currentTable] : nullptr; }

    // Starts loading the slot of a key the search is about to probe or store: the table is far
    // larger than the caches, and the child node needs the slot right after the move is made.
    void prefetch(uint64_t key) {
        if (Table* t = table()) __builtin_prefetch(&t->getEntry(key));
    }

    // Stops a running search and waits until its thread has ended; returns at once when idle.
    void stopAndWait();
    // Waits for a search thread that has finished or is finishing (the flag is already clear).
    void joinSearchThread();
    // Releases the current table at shutdown.
    void releaseTables();

    Board board;
    int32_t searchMode;
    std::atomic<bool> searchInProgress;
    int64_t hashSize;
    int32_t threadNumber;
    int32_t whiteTime;
    int32_t whiteIncrement;
    int32_t blackTime;
    int32_t blackIncrement;
    int32_t depth;
    int32_t movesToGo;
    int32_t moveTime;
    uint64_t currentTable;
    std::vector<Table*> hashTables;

    // What the search thread takes from the agent, fixed on the command thread before the thread
    // starts, so later commands cannot change it under the search.
    struct SearchLimits {
        bool untimed = true;
        bool infinite = false;
        int32_t maxDepth = 80;
        int64_t timeBudget = 0;
    };
    Board searchBoard;
    SearchLimits limits;
    // The limits the current searchMode gives a search.
    SearchLimits limitsForMode();

private:
    SearchAgent();
    static SearchAgent* instance;

    pthread_t searchThreadHandle;
    bool searchThreadRunning;
};

// Inline: the search probes and stores at nearly every node.
inline bool SearchAgent::hashPut(const Board& position, int32_t value, int32_t depth, int32_t ply, int32_t mateThreshold,
                                 int32_t flag, const Move& move) {
    Table* t = table();
    if (t == nullptr) return false;
    if (value >= mateThreshold) {
        value -= ply;
    } else if (value <= -mateThreshold) {
        value += ply;
    }
    Table::Entry& slot = t->getEntry(position.getKey());
    slot.key = position.getKey();
    slot.data.value = value;
    slot.data.depth = depth;
    slot.data.moveScore = move.score;
    slot.data.flag = static_cast<int8_t>(flag);
    slot.data.moveFrom = static_cast<int8_t>(move.from);
    slot.data.moveTo = static_cast<int8_t>(move.to);
    slot.data.movePromotion = static_cast<int8_t>(move.promotionPiece);
    slot.data.moveType = static_cast<int8_t>(move.type);
    t->writes += 1;
    return true;
}

inline bool SearchAgent::hashGet(const Board& position, HashData& data) {
    Table* t = table();
    if (t == nullptr) return false;
    const Table::Entry& slot = t->getEntry(position.getKey());
    if (slot.key != position.getKey()) return false;
    data = slot.data.unpack();
    return true;
}

// Entry of the search thread; the argument is the agent.
void* searchThread(void* agent);

// Stack for a thread that runs searches: enough for the deepest search the engine can run,
// whatever stack limit the process was started with; a larger stack limit is kept.
size_t searchStackBytes();

// Runs the function on a thread of its own with the search thread's stack and waits for it to
// end. False when the thread cannot be started (the function has then not run).
bool runOnSearchStack(void* (*function)(void*), void* argument);
