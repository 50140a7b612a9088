// Runs a search of tarnwick-next: the main search thread (which also conducts the search: the
// clock, the reports, the end) and its helper threads, all on the shared transposition table.
// The threads are started once (and again only when their number changes) and wait between
// searches, so a process keeps the same threads from search to search. At the end the pool
// picks the move played (best_thread.h, strength.h) and tells the listener.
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
#include "next/search/conductor.h"
#include "next/search/limits.h"
#include "next/search/search_state.h"
#include "next/search/strength.h"
#include "next/search/worker.h"
#include "next/tt/transposition_table.h"

namespace next {

// How a search is to be run, beyond its limits. The UCI engine fills it from its options (whose
// defaults are declared there); left as it is, it asks for one line at full strength with no
// time kept back, by the hand-written evaluation.
struct SearchSettings {
    int32_t multiPV = 0;       // lines searched to the full; below 1 counts as 1
    int64_t moveOverhead = 0;  // milliseconds kept back per move
    int32_t strengthElo = 0;   // the strength to play at (UCI_LimitStrength); 0: the full one
    // The net the search evaluates with, owned by the caller and kept until the search ends;
    // nullptr: the hand-written evaluation.
    const nnue::Network* net = nullptr;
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

    // The listener of every later search's reports (nullptr: none, nothing is reported). It
    // must outlive the pool.
    void setListener(SearchListener* listener) { state.listener = listener; }

    // Starts a search of the position; the game keys run from the oldest position of the game
    // line to the position itself. Tells the listener the best move when it ends. Without a
    // search thread, a short search runs on the calling thread and answers at once.
    void start(const Board& board, const std::vector<uint64_t>& gameKeys, const SearchLimits& limits,
               const SearchSettings& settings);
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
    void idleLoop(Slot& slot);
    bool startThread(size_t index);
    void stopThreads();
    void runMain();
    void finishSearch();

    TranspositionTable tt;
    SearchState state;
    Conductor conductor{state};
    StrengthLimit strength;
    Board rootBoard;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<Slot>> slots;  // slots[i] runs workers[i]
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
