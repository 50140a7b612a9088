#include "next/search/thread_pool.h"

#include <algorithm>
#include <thread>

#include "next/search/best_thread.h"
#include "next/search/root_moves.h"

namespace next {

namespace {

// The search recurses about a hundred plies deep with a board and move lists on the heap, so
// a few megabytes are plenty; a 32-bit build keeps room for many threads in its address space.
constexpr size_t SEARCH_STACK_BYTES = sizeof(void*) >= 8 ? size_t(16) << 20 : size_t(4) << 20;

// The search a pool without a search thread answers with, on the calling thread, when no clock
// limits it: deep enough to play a sensible move, short enough that nothing waits on it.
constexpr int32_t SHORT_SEARCH_DEPTH = 8;

// Threads may be asked for up to the processors of the machine, and up to this many on a
// smaller one.
constexpr int32_t MAX_THREADS_AT_LEAST = 64;

// The slot and worker of the main thread, which conducts the search; the others are helpers.
constexpr size_t MAIN_THREAD = 0;

std::atomic<int32_t> failingStarts{0};

}  // namespace

ThreadPool::ThreadPool() {
    setThreadCount(1);
}

ThreadPool::~ThreadPool() {
    stop();
    wait();
    stopThreads();
}

int32_t ThreadPool::maxThreads() {
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::max(MAX_THREADS_AT_LEAST, cores);
}

void ThreadPool::failThreadStartsForTesting(int32_t count) {
    failingStarts.store(count);
}

void* ThreadPool::threadEntry(void* slot) {
    Slot* s = static_cast<Slot*>(slot);
    s->pool->idleLoop(*s);
    return nullptr;
}

bool ThreadPool::startThread(size_t index) {
    Slot& slot = *slots[index];
    if (slot.started) return true;
    if (failingStarts.load() > 0) {
        failingStarts.fetch_sub(1);
        return false;
    }
    {
        // The thread takes part from the next search on, not in one already started.
        std::lock_guard<std::mutex> lock(mutex);
        slot.firstSeen = searchNumber;
        slot.retire = false;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SEARCH_STACK_BYTES);
    slot.started = pthread_create(&slot.thread, &attr, &ThreadPool::threadEntry, &slot) == 0;
    pthread_attr_destroy(&attr);
    return slot.started;
}

// The thread is handed its slot rather than finding it in `slots`, which a later change of the
// thread count may be growing while this thread is still starting.
void ThreadPool::idleLoop(Slot& slot) {
    const size_t index = slot.index;
    std::unique_lock<std::mutex> lock(mutex);
    uint64_t seen = slot.firstSeen;
    while (true) {
        wake.wait(lock, [&] { return quitting || slot.retire || searchNumber != seen; });
        if (quitting || slot.retire) return;
        seen = searchNumber;
        lock.unlock();
        if (index == MAIN_THREAD) {
            runMain();
        } else {
            workers[index]->iterativeDeepening();
        }
        lock.lock();
        if (index != MAIN_THREAD) {
            --helpersRunning;
            finished.notify_all();
        }
    }
}

void ThreadPool::stopThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
        wake.notify_all();
    }
    for (auto& slot : slots) {
        if (slot->started) pthread_join(slot->thread, nullptr);
        slot->started = false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    quitting = false;
}

void ThreadPool::setThreadCount(int32_t count) {
    wait();
    count = std::clamp(count, 1, maxThreads());
    // Threads beyond the new count end; the others stay as they are.
    while (static_cast<int32_t>(workers.size()) > count) {
        Slot& slot = *slots.back();
        if (slot.started) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot.retire = true;
                wake.notify_all();
            }
            pthread_join(slot.thread, nullptr);
        }
        slots.pop_back();
        workers.pop_back();
    }
    while (static_cast<int32_t>(workers.size()) < count) {
        const size_t index = workers.size();
        // The first worker is the main thread's: it conducts the search.
        workers.emplace_back(new Worker(static_cast<int>(index), state, index == MAIN_THREAD ? &conductor : nullptr));
        slots.emplace_back(new Slot{this, index});
    }
    // The main thread is tried again at each search; a helper that cannot be started is
    // dropped, with the ones after it.
    startThread(MAIN_THREAD);
    for (size_t i = MAIN_THREAD + 1; i < workers.size(); ++i) {
        if (startThread(i)) continue;
        if (state.listener != nullptr) {
            state.listener->threadsShort(static_cast<int32_t>(i), static_cast<int32_t>(workers.size()));
        }
        slots.resize(i);
        workers.resize(i);
        break;
    }
    state.workers.clear();
    for (auto& w : workers) state.workers.push_back(w.get());
}

void ThreadPool::clearHistory() {
    for (auto& w : workers) w->clearHistory();
}

void ThreadPool::start(const Board& board, const std::vector<uint64_t>& gameKeys, const SearchLimits& limits,
                       const SearchSettings& settings) {
    wait();
    rootBoard = board;
    state.limits = limits;
    int32_t multiPV = settings.multiPV;
    strength.begin(settings.strengthElo);
    strength.limit(state.limits, multiPV);
    state.stop.store(false, std::memory_order_relaxed);
    state.pondering.store(limits.ponder, std::memory_order_relaxed);
    state.table = &tt;
    state.multiPV = std::max(1, multiPV);
    state.time.start(limits, board.sideToMove == BLACK ? BLACK : WHITE, settings.moveOverhead, board.moveCounter);
    tt.newSearch();

    const std::vector<Move> rootMoves = rootMoveList(board, limits.searchMoves);
    for (auto& w : workers) w->prepare(board, gameKeys, rootMoves, settings.net);

    if (!startThread(MAIN_THREAD)) {
        // Nothing could read "stop" or "ponderhit" while this thread searched, so the search
        // must end by itself: no waiting for either, and a depth limit unless a clock ends it.
        if (state.listener != nullptr) state.listener->noSearchThread();
        state.limits.infinite = false;
        state.pondering.store(false, std::memory_order_relaxed);
        if (!state.time.timed()) {
            state.limits.depth = state.limits.depth > 0 ? std::min(state.limits.depth, SHORT_SEARCH_DEPTH)
                                                        : SHORT_SEARCH_DEPTH;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = false;
            searching = true;
            helpersRunning = 0;
            participants = 1;
        }
        runMain();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = false;
    searching = true;
    participants = static_cast<int32_t>(workers.size());
    helpersRunning = participants - 1;
    ++searchNumber;
    wake.notify_all();
}

void ThreadPool::runMain() {
    workers[MAIN_THREAD]->iterativeDeepening();
    {
        // An infinite or pondering search holds its move until it is told to give it.
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] {
            return stopRequested || (!state.limits.infinite && !state.pondering.load(std::memory_order_relaxed));
        });
    }
    state.stop.store(true, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return helpersRunning == 0; });
    }
    finishSearch();
    std::lock_guard<std::mutex> lock(mutex);
    searching = false;
    finished.notify_all();
}

void ThreadPool::finishSearch() {
    // Several lines, or a weakened engine's choice among them, are the main thread's alone.
    const bool mainOnly = state.multiPV > 1 || strength.weakened();
    Worker& chosen = mainOnly ? *workers[MAIN_THREAD] : bestThread(workers, participants);
    // The last progress line shows the line that is played.
    if (&chosen != workers[MAIN_THREAD].get()) conductor.reportBestLine(chosen);
    Move best = EMPTY_MOVE;
    Move ponder = EMPTY_MOVE;
    if (!chosen.rootMoves.empty()) {
        const size_t line = strength.chooseLine(chosen.rootMoves, static_cast<size_t>(state.multiPV));
        const RootMove& played = chosen.rootMoves[line];
        best = played.move;
        ponder = ponderMove(rootBoard, played, tt);
        if (line > 0 && state.listener != nullptr) {
            state.listener->weakerMove(best, static_cast<int32_t>(line + 1), played.latestScore(), chosen.bestScore());
        }
    }
    lastResult.best = best;
    lastResult.ponder = ponder;
    lastResult.nodes = state.totalNodes();
    lastResult.depth = chosen.completedDepth;
    lastResult.score = chosen.rootMoves.empty() ? 0 : chosen.bestScore();
    lastResult.pv.clear();
    for (const RootMove& rm : chosen.rootMoves) {
        if (rm.move.sameMove(best)) lastResult.pv.assign(rm.pv, rm.pv + rm.pvLength);
    }
    if (state.listener != nullptr) state.listener->bestMove(best, ponder);
}

void ThreadPool::stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
    state.stop.store(true, std::memory_order_relaxed);
    released.notify_all();
}

void ThreadPool::ponderhit() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!state.pondering.load(std::memory_order_relaxed)) return;
    state.time.restart(Clock::now());
    state.pondering.store(false, std::memory_order_relaxed);
    released.notify_all();
}

void ThreadPool::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return !searching; });
}

}  // namespace next
