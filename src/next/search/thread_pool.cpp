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

    Move best = EMPTY_MOVE;
    Move ponder = EMPTY_MOVE;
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
    if (mainRunning) {
        pthread_join(mainThread, nullptr);
        mainRunning = false;
    }
}

}  // namespace next
