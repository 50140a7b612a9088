// Runs a search of tarnwick-next: the main search thread (which also writes the progress
// lines and the best move) and its helper threads, all on the shared transposition table.
// The threads are started once (and again only when their number changes) and wait between
// searches, so a process keeps the same threads from search to search.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "next/search/limits.h"
#include "next/search/search_state.h"
#include "next/search/worker.h"
#include "next/tt/transposition_table.h"

namespace next {

// Nodes a search may spend at a strength below the full one: grows by a factor e every 121
// Elo from 39 nodes at 1000.
uint64_t nodesForElo(int32_t elo);
// Spread in centipawns within which a weakened engine may prefer a worse line.
int32_t spreadForElo(int32_t elo);
constexpr int32_t FULL_STRENGTH_ELO = 3000;

struct SearchSettings {
    int32_t multiPV = 1;
    int64_t moveOverhead = 30;
    bool limitStrength = false;
    int32_t elo = 3000;
    bool showWdl = false;  // info lines carry "wdl W D L" after the score
};

// The outcome of a finished search, for callers that search synchronously.
struct SearchResult {
    Move best = EMPTY_MOVE;
    Move ponder = EMPTY_MOVE;
    int32_t score = 0;
    int32_t depth = 0;
    uint64_t nodes = 0;
    std::vector<Move> pv;  // the line of the move played, that move first
};

class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static int32_t maxThreads();
    // Fault injection for the tests: the next `count` thread starts fail.
    static void failThreadStartsForTesting(int32_t count);

    // Only between searches. Threads that cannot be started leave fewer (an info string says so).
    void setThreadCount(int32_t count);
    int32_t threadCount() const { return static_cast<int32_t>(workers.size()); }
    void clearHistory();
    TranspositionTable& table() { return tt; }

    // Starts a search of the position; the game keys run from the oldest position of the game
    // line to the position itself. Writes "bestmove" when it ends (unless silent). Without a
    // search thread, a short search runs on the calling thread and answers at once.
    void start(const Board& board, const std::vector<uint64_t>& gameKeys, const SearchLimits& limits,
               const SearchSettings& settings, bool silent = false);
    // Ends the search as soon as it can (also one that waits for "stop" or "ponderhit").
    void stop();
    // The opponent played the expected move: the clock of the search starts now.
    void ponderhit();
    // Waits until the search has finished.
    void wait();
    SearchResult result() const { return lastResult; }

private:
    struct Slot {
        ThreadPool* pool;
        size_t index;
        pthread_t thread{};
        bool started = false;
        bool retire = false;     // under the mutex: the thread is to end
        uint64_t firstSeen = 0;  // the search number when it was started
    };

    static void* threadEntry(void* slot);
    void idleLoop(size_t index);
    bool startThread(size_t index);
    void stopThreads();
    void runMain();
    void finishSearch();
    // The worker whose move is played: the deepest completed search, the better score between
    // equals; the main thread's when several lines or a weakened engine are asked for.
    Worker& chooseWorker();
    void chooseMove(const Worker& chosen, Move& best, Move& ponder);
    // The reply the table holds for the position after the move, if it is legal there.
    Move ponderFromTable(const Move& best);

    TranspositionTable tt;
    SearchState state;
    Board rootBoard;
    uint64_t randomState = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<Slot>> slots;  // slots[i] runs workers[i]
    SearchSettings settings;
    SearchResult lastResult;

    std::mutex mutex;
    std::condition_variable wake;      // a search starts, or the threads are to end
    std::condition_variable finished;  // a helper or the whole search ended
    std::condition_variable released;  // "stop" or "ponderhit" for a search that holds its move
    uint64_t searchNumber = 0;
    int32_t helpersRunning = 0;
    int32_t participants = 1;  // workers taking part in the current search
    bool searching = false;
    bool quitting = false;
    bool stopRequested = false;
};

}  // namespace next
