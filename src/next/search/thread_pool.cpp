#include "next/search/thread_pool.h"

#include <algorithm>
#include <random>
#include <thread>

#include "board/move_list.h"
#include "common/output.h"
#include "next/search/move_picker.h"

namespace next {

namespace {

// The search recurses about a hundred plies deep with a board and move lists on the heap, so
// a few megabytes are plenty; a 32-bit build keeps room for many threads in its address space.
constexpr size_t SEARCH_STACK_BYTES = sizeof(void*) >= 8 ? size_t(16) << 20 : size_t(4) << 20;

// Legal moves of the position, in generation order.
std::vector<Move> legalMoves(const Board& position) {
    Board board = position;
    std::vector<Move> moves;
    if (board.sideToMove != WHITE && board.sideToMove != BLACK) return moves;
    std::unique_ptr<MoveIterator> it(new MoveIterator());
    board.generateCaptures(*it, board.sideToMove);
    board.generateNonCaptures(*it, board.sideToMove);
    const PieceColor side = board.sideToMove;
    while (Move* m = it->next()) {
        MoveBackup backup;
        board.doMove(*m, backup);
        const bool legal = !board.isAttacked(side, KING);
        board.undoMove(backup);
        if (legal) moves.push_back(*m);
    }
    return moves;
}

}  // namespace

ThreadPool::ThreadPool() {
    setThreadCount(1);
}

ThreadPool::~ThreadPool() {
    stop();
    wait();
}

int32_t ThreadPool::maxThreads() {
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::max(64, cores);
}

void ThreadPool::setThreadCount(int32_t count) {
    count = std::clamp(count, 1, maxThreads());
    while (static_cast<int32_t>(workers.size()) > count) workers.pop_back();
    while (static_cast<int32_t>(workers.size()) < count) {
        workers.emplace_back(new Worker(static_cast<int>(workers.size()), state));
    }
    state.workers.clear();
    for (auto& w : workers) state.workers.push_back(w.get());
}

void ThreadPool::clearHistory() {
    for (auto& w : workers) w->clearHistory();
}

bool ThreadPool::launch(void* (*entry)(void*), void* argument, pthread_t& thread) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SEARCH_STACK_BYTES);
    const int rc = pthread_create(&thread, &attr, entry, argument);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

void ThreadPool::start(const Board& board, const std::vector<uint64_t>& gameKeys, const SearchLimits& limits,
                       const SearchSettings& given, bool silent) {
    wait();
    settings = given;
    state.limits = limits;
    state.silent = silent;
    state.stop.store(false, std::memory_order_relaxed);
    state.pondering.store(limits.ponder, std::memory_order_relaxed);
    state.table = &tt;
    state.multiPV = std::max(1, settings.multiPV);
    state.time.start(limits, board.sideToMove == BLACK ? BLACK : WHITE, settings.moveOverhead, board.moveCounter);
    stopRequested = false;
    tt.newSearch();

    std::vector<Move> rootMoves = legalMoves(board);
    if (!limits.searchMoves.empty()) {
        std::vector<Move> chosen;
        for (const Move& m : rootMoves) {
            const std::string text = moveToString(m);
            if (std::find(limits.searchMoves.begin(), limits.searchMoves.end(), text) != limits.searchMoves.end()) {
                chosen.push_back(m);
            }
        }
        if (!chosen.empty()) rootMoves = chosen;
    }
    for (auto& w : workers) w->prepare(board, gameKeys, rootMoves);

    mainRunning = launch(&ThreadPool::mainEntry, this, mainThread);
    if (!mainRunning) {
        // Without a thread of its own the search runs here; the protocol still gets its move.
        runMain();
    }
}

void* ThreadPool::mainEntry(void* self) {
    static_cast<ThreadPool*>(self)->runMain();
    return nullptr;
}

void* ThreadPool::helperEntry(void* worker) {
    static_cast<Worker*>(worker)->iterativeDeepening();
    return nullptr;
}

void ThreadPool::runMain() {
    std::vector<pthread_t> helpers;
    std::vector<Worker*> helperWorkers;
    for (size_t i = 1; i < workers.size(); ++i) {
        pthread_t t;
        if (launch(&ThreadPool::helperEntry, workers[i].get(), t)) helpers.push_back(t);
    }
    workers[0]->iterativeDeepening();
    {
        // An infinite or pondering search holds its move until it is told to give it.
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] {
            return stopRequested || (!state.limits.infinite && !state.pondering.load(std::memory_order_relaxed));
        });
    }
    state.stop.store(true, std::memory_order_relaxed);
    for (pthread_t t : helpers) pthread_join(t, nullptr);

    Move best = NULL_LINE_MOVE;
    Move ponder = NULL_LINE_MOVE;
    chooseMove(best, ponder);
    lastResult.best = best;
    lastResult.ponder = ponder;
    lastResult.nodes = state.totalNodes();
    lastResult.depth = workers[0]->completedDepth;
    lastResult.score = workers[0]->rootMoves.empty() ? 0 : workers[0]->rootMoves[0].score;
    if (!state.silent) {
        if (isNullMove(best)) {
            Output::line("bestmove 0000");
        } else if (!isNullMove(ponder)) {
            Output::line("bestmove " + moveToString(best) + " ponder " + moveToString(ponder));
        } else {
            Output::line("bestmove " + moveToString(best));
        }
    }
}

void ThreadPool::chooseMove(Move& best, Move& ponder) {
    const Worker& main = *workers[0];
    if (main.rootMoves.empty()) return;
    const RootMove& top = main.rootMoves[0];
    best = top.move;
    if (top.pvLength > 1) ponder = top.pv[1];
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
    if (mainRunning) {
        pthread_join(mainThread, nullptr);
        mainRunning = false;
    }
}

}  // namespace next
