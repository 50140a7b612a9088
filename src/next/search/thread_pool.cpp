#include "next/search/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The search a pool without a search thread answers with, on the calling thread, when no clock
// limits it: deep enough to play a sensible move, short enough that nothing waits on it.
constexpr int32_t SHORT_SEARCH_DEPTH = 8;

std::atomic<int32_t> failingStarts{0};

// Legal moves of the position, in generation order.
std::vector<Move> legalMoves(const Board& position) {
    Board board = position;
    std::vector<Move> moves;
    if (board.sideToMove != WHITE && board.sideToMove != BLACK) return moves;
    std::unique_ptr<MoveList> list(new MoveList());
    list->size = 0;
    board.generateCaptures(*list, board.sideToMove);
    board.generateNonCaptures(*list, board.sideToMove);
    const PieceColor side = board.sideToMove;
    for (uint64_t i = 0; i < list->size; ++i) {
        const Move& m = list->moves[i];
        MoveBackup backup;
        board.doMove(m, backup);
        const bool legal = !board.isAttacked(side, KING);
        board.undoMove(backup);
        if (legal) moves.push_back(m);
    }
    return moves;
}

}  // namespace

// Calibrated against Stockfish 15.1 with its own UCI_LimitStrength at the same UCI_Elo, 10 s +
// 0.1 s per game, one thread each, balanced 8-ply openings, 36 games per run. The first mapping
// (50 nodes at 1000, e every 250 Elo; spread a fifth of the distance to 3000) scored 19% at
// 1350, 19% at 1600 and 6% at 2000: far too weak, and Stockfish's levels grow apart faster than
// ours did. With the node count growing by e every 121 Elo from 39 at 1000 (about 700 nodes at
// 1350, 5500 at 1600, 150000 at 2000) and a spread of (2100 - Elo) * 2 / 15: 1350 W27 D2 L43
// (39%, 72 games), 1600 W36 D2 L34 (51%, 72 games), 2000 W28 D3 L41 (41%, 72 games). The spread
// capped at 80 cp then gave 1350 W18 D2 L16 (53%); it now also ends at 2000, the full engine
// being not far above 2000 on that scale: 2000 W23 D1 L12 (65%). The runs at one level differ
// by up to 15 points of score, about what 36 games allow.
uint64_t nodesForElo(int32_t elo) {
    const double nodes = 39.0 * std::exp((std::clamp(elo, 1000, FULL_STRENGTH_ELO) - 1000) / 121.0);
    return static_cast<uint64_t>(nodes);
}

// At most 80 cp (up to 1520), 66 at 1600, none from 2000 up.
int32_t spreadForElo(int32_t elo) {
    return std::clamp((2000 - std::clamp(elo, 1000, FULL_STRENGTH_ELO)) / 6, 0, 80);
}

ThreadPool::ThreadPool() {
    randomState = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    setThreadCount(1);
}

ThreadPool::~ThreadPool() {
    stop();
    wait();
    stopThreads();
}

int32_t ThreadPool::maxThreads() {
    const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::max(64, cores);
}

void ThreadPool::failThreadStartsForTesting(int32_t count) {
    failingStarts.store(count);
}

void* ThreadPool::threadEntry(void* slot) {
    Slot* s = static_cast<Slot*>(slot);
    s->pool->idleLoop(s->index);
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

void ThreadPool::idleLoop(size_t index) {
    Slot& slot = *slots[index];
    std::unique_lock<std::mutex> lock(mutex);
    uint64_t seen = slot.firstSeen;
    while (true) {
        wake.wait(lock, [&] { return quitting || slot.retire || searchNumber != seen; });
        if (quitting || slot.retire) return;
        seen = searchNumber;
        lock.unlock();
        if (index == 0) {
            runMain();
        } else {
            workers[index]->iterativeDeepening();
        }
        lock.lock();
        if (index != 0) {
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
        workers.emplace_back(new Worker(static_cast<int>(index), state));
        slots.emplace_back(new Slot{this, index});
    }
    // The main thread is tried again at each search; a helper that cannot be started is
    // dropped, with the ones after it.
    startThread(0);
    for (size_t i = 1; i < workers.size(); ++i) {
        if (startThread(i)) continue;
        Output::line("info string only " + std::to_string(i) + " of " + std::to_string(workers.size()) +
                     " search threads could be started");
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
                       const SearchSettings& given, bool silent) {
    wait();
    settings = given;
    rootBoard = board;
    state.limits = limits;
    const bool weakened = settings.limitStrength && settings.elo < FULL_STRENGTH_ELO;
    if (weakened) {
        // Less search, and several lines to choose from with a controlled error.
        const uint64_t cap = nodesForElo(settings.elo);
        state.limits.nodes = state.limits.nodes == 0 ? cap : std::min(state.limits.nodes, cap);
        settings.multiPV = std::max(settings.multiPV, 4);
    }
    state.silent = silent;
    state.showWdl = settings.showWdl;
    state.stop.store(false, std::memory_order_relaxed);
    state.pondering.store(limits.ponder, std::memory_order_relaxed);
    state.table = &tt;
    state.multiPV = std::max(1, settings.multiPV);
    state.time.start(limits, board.sideToMove == BLACK ? BLACK : WHITE, settings.moveOverhead, board.moveCounter);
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

    if (!startThread(0)) {
        // Nothing could read "stop" or "ponderhit" while this thread searched, so the search
        // must end by itself: no waiting for either, and a depth limit unless a clock ends it.
        if (!silent) Output::line("info string no search thread could be started; answering from a short search");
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
    workers[0]->iterativeDeepening();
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
    Worker& chosen = chooseWorker();
    // The last progress line shows the line that is played.
    if (!state.silent && &chosen != workers[0].get()) chosen.reportBestLine();
    Move best = EMPTY_MOVE;
    Move ponder = EMPTY_MOVE;
    chooseMove(chosen, best, ponder);
    lastResult.best = best;
    lastResult.ponder = ponder;
    lastResult.nodes = state.totalNodes();
    lastResult.depth = chosen.completedDepth;
    lastResult.score = chosen.rootMoves.empty() ? 0 : chosen.bestScore();
    lastResult.pv.clear();
    for (const RootMove& rm : chosen.rootMoves) {
        if (rm.move.sameMove(best)) lastResult.pv.assign(rm.pv, rm.pv + rm.pvLength);
    }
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

Worker& ThreadPool::chooseWorker() {
    Worker* best = workers[0].get();
    if (state.multiPV > 1 || (settings.limitStrength && settings.elo < FULL_STRENGTH_ELO)) return *best;
    for (int32_t i = 1; i < participants; ++i) {
        Worker* w = workers[static_cast<size_t>(i)].get();
        if (w->rootMoves.empty() || w->completedDepth == 0) continue;
        const int32_t score = w->bestScore();
        const int32_t bestScore = best->bestScore();
        const bool deeper = w->completedDepth > best->completedDepth ||
                            (w->completedDepth == best->completedDepth && score > bestScore);
        // A shorter mate found anywhere is played.
        const bool shorterMate = score >= MATE_BOUND && score > bestScore;
        if (deeper || shorterMate) best = w;
    }
    return *best;
}

void ThreadPool::chooseMove(const Worker& main, Move& best, Move& ponder) {
    if (main.rootMoves.empty()) return;
    size_t chosen = 0;
    if (settings.limitStrength && settings.elo < FULL_STRENGTH_ELO) {
        // Each of the best lines gets a random bonus up to the spread; the best sum is played.
        // A line much worse than the best is therefore never chosen, a close one often.
        const int32_t spread = spreadForElo(settings.elo);
        const size_t lines = std::min<size_t>(static_cast<size_t>(state.multiPV), main.rootMoves.size());
        int32_t bestValue = -INFINITE_SCORE * 2;
        for (size_t i = 0; i < lines; ++i) {
            const RootMove& rm = main.rootMoves[i];
            const int32_t score = rm.score != -INFINITE_SCORE ? rm.score : rm.previousScore;
            if (score == -INFINITE_SCORE) continue;
            randomState ^= randomState << 13;
            randomState ^= randomState >> 7;
            randomState ^= randomState << 17;
            const int32_t bonus = spread > 0 ? static_cast<int32_t>(randomState % static_cast<uint64_t>(spread + 1)) : 0;
            if (score + bonus > bestValue) {
                bestValue = score + bonus;
                chosen = i;
            }
        }
    }
    const RootMove& top = main.rootMoves[chosen];
    best = top.move;
    ponder = top.pvLength > 1 ? top.pv[1] : ponderFromTable(best);
}

Move ThreadPool::ponderFromTable(const Move& best) {
    Board board = rootBoard;
    MoveBackup backup;
    board.doMove(best, backup);
    TTHit hit;
    if (!tt.probe(board.key, hit) || hit.move == 0) return EMPTY_MOVE;
    const Square from = hit.move & 63;
    const Square to = (hit.move >> 6) & 63;
    const int promo = hit.move >> 12;
    const int32_t piece = promo != 0 ? makePiece[board.sideToMove][promo] : EMPTY;
    Move reply;
    if (!board.findLegalMove(from, to, piece, reply)) return EMPTY_MOVE;
    return reply;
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
