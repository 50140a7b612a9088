// Runs a search of tarnwick-next: the main search thread (which also writes the progress
// lines and the best move) and its helper threads, all on the shared transposition table.
#pragma once

#include <pthread.h>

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
};

// The outcome of a finished search, for callers that search synchronously.
struct SearchResult {
    Move best = EMPTY_MOVE;
    Move ponder = EMPTY_MOVE;
    int32_t score = 0;
    int32_t depth = 0;
    uint64_t nodes = 0;
};

class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    static int32_t maxThreads();

    // Only between searches.
    void setThreadCount(int32_t count);
    int32_t threadCount() const { return static_cast<int32_t>(workers.size()); }
    void clearHistory();
    TranspositionTable& table() { return tt; }

    // Starts a search of the position; the game keys run from the oldest position of the game
    // line to the position itself. Writes "bestmove" when it ends (unless silent).
    void start(const Board& board, const std::vector<uint64_t>& gameKeys, const SearchLimits& limits,
               const SearchSettings& settings, bool silent = false);
    // Ends the search as soon as it can (also one that waits for "stop" or "ponderhit").
    void stop();
    // The opponent played the expected move: the clock of the search starts now.
    void ponderhit();
    // Waits until the search thread has finished.
    void wait();
    bool searching() const { return mainRunning; }
    SearchResult result() const { return lastResult; }

private:
    static void* mainEntry(void* self);
    static void* helperEntry(void* worker);
    void runMain();
    void chooseMove(Move& best, Move& ponder);
    // The reply the table holds for the position after the move, if it is legal there.
    Move ponderFromTable(const Move& best);
    bool launch(void* (*entry)(void*), void* argument, pthread_t& thread);

    TranspositionTable tt;
    SearchState state;
    Board rootBoard;
    uint64_t randomState = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    SearchSettings settings;
    pthread_t mainThread{};
    bool mainRunning = false;
    SearchResult lastResult;

    std::mutex mutex;
    std::condition_variable released;
    bool stopRequested = false;
};

}  // namespace next
