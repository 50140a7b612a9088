/*
 * Decides when the main thread's search ends and turns its progress into lines for the listener.
 * limitReached answers between nodes, while iterationEnds reports a finished iteration and then
 * tests the reasons to stop. The best move of the iteration before is the one thing remembered
 * here from call to call, so begin has to run before each search.
 */
#include "next/search/conductor.h"

#include <algorithm>

#include "next/search/worker.h"

namespace next {

namespace {

// The move being searched is shown once a search has run this long, and each failed
// aspiration window once it has run that long: short searches stay short to read.
constexpr int64_t CURRMOVE_AFTER_MS = 1000;
constexpr int64_t BOUND_LINES_AFTER_MS = 2000;

// Under a clock, a single legal move is searched only this deep: enough for a score and a
// ponder move, and nothing to choose.
constexpr int32_t SINGLE_MOVE_DEPTH = 4;

constexpr uint64_t MS_PER_SECOND = 1000;

}  // namespace

bool Conductor::limitReached(int32_t completedDepth) const {
    if (completedDepth < 1) return false;
    const bool nodesSpent = state.nodeLimitReached();
    // Pondering suspends the clock but not the node limit.
    const bool timeUp = !state.pondering.load(std::memory_order_relaxed) && state.time.hardLimitReached();
    return nodesSpent || timeUp;
}

void Conductor::reportCurrentMove(int32_t depth, const Move& move, size_t index) const {
    if (state.listener == nullptr || state.time.elapsed() < CURRMOVE_AFTER_MS) return;
    // The index counts from 0, the number shown from 1.
    state.listener->currentMove({depth, move, static_cast<int32_t>(index + 1)});
}

void Conductor::reportBound(const Worker& worker, int32_t depth, size_t pvIndex, int32_t alpha, int32_t beta) const {
    if (state.listener == nullptr || state.time.elapsed() <= BOUND_LINES_AFTER_MS) return;
    reportLines(worker, depth, pvIndex, alpha, beta);
}

void Conductor::reportBestLine(const Worker& worker) const {
    if (state.listener == nullptr || worker.completedDepth <= 0) return;
    reportLines(worker, worker.completedDepth, 1, -INFINITE_SCORE, INFINITE_SCORE);
}

// Uses the listener unchecked, so each caller tests it for null first.
void Conductor::reportLines(const Worker& worker, int32_t depth, size_t pvIndex, int32_t alpha, int32_t beta) const {
    const int64_t elapsed = state.time.elapsed();
    const uint64_t total = state.totalNodes();
    // 50000 nodes in 20 ms give 2500000 per second. At 0 ms the time counts as 1 ms, which avoids
    // a division by zero.
    const uint64_t nps = elapsed > 0 ? total * MS_PER_SECOND / static_cast<uint64_t>(elapsed) : total * MS_PER_SECOND;
    const int32_t hashfull = state.table->hashfull();
    const std::vector<RootMove>& rootMoves = worker.rootMoves;
    const size_t lines = std::min<size_t>(static_cast<size_t>(state.multiPV), rootMoves.size());
    const bool boundLine = alpha != -INFINITE_SCORE || beta != INFINITE_SCORE;
    for (size_t k = 0; k < lines; ++k) {
        if (boundLine && k != pvIndex) continue;
        const RootMove& rm = rootMoves[k];
        // A line not yet searched at this depth shows what the previous depth found.
        const bool fresh = k <= pvIndex;
        const int32_t score = fresh ? rm.latestScore() : rm.previousScore;
        // This value marks a line that has no score yet, so there is nothing to show.
        if (score == -INFINITE_SCORE) continue;
        ScoreBound bound = ScoreBound::EXACT;
        // With a window of 20 to 60, a score of 75 is a LOWER bound, 10 an UPPER one, and 35 stays
        // EXACT.
        if (boundLine && score >= beta) bound = ScoreBound::LOWER;
        if (boundLine && score < beta && score <= alpha) bound = ScoreBound::UPPER;
        state.listener->line({fresh ? depth : std::max(1, depth - 1), std::max(rm.selDepth, 1),
                              static_cast<int32_t>(k + 1), score, bound, total, elapsed, nps, hashfull, rm.pv,
                              rm.pvLength});
    }
}

bool Conductor::iterationEnds(const Worker& worker, int32_t depth, size_t lines, int64_t iterationStart) {
    if (state.listener != nullptr) reportLines(worker, depth, lines, -INFINITE_SCORE, INFINITE_SCORE);
    const std::vector<RootMove>& rootMoves = worker.rootMoves;
    // The root moves must not be empty here.
    const int32_t bestScore = rootMoves[0].score;
    // A value of 0 turns this limit off, as it does the mate limit below.
    if (state.limits.softNodes > 0 && state.totalNodes() >= state.limits.softNodes) return true;
    if (state.limits.mate > 0 && bestScore >= MATE_BOUND && mateMoves(bestScore) <= state.limits.mate) {
        return true;
    }
    // Compared before previousBest is overwritten; the other way round no change would ever be
    // seen.
    const bool bestMoveChanged = !rootMoves[0].move.sameMove(previousBest);
    previousBest = rootMoves[0].move;
    const int64_t iterationMs = state.time.elapsed() - iterationStart;
    // Called while pondering too, so that the time management is given these iterations as well;
    // only its answer is then set aside.
    const bool enough = state.time.stopAfterIteration(depth, bestMoveChanged, bestScore, iterationMs);
    if (enough && !state.pondering.load(std::memory_order_relaxed)) return true;
    // With one legal move under a clock, the search ends from SINGLE_MOVE_DEPTH on, even if the
    // time management would allow more.
    return rootMoves.size() == 1 && state.time.timed() && depth >= SINGLE_MOVE_DEPTH &&
           !state.pondering.load(std::memory_order_relaxed);
}

}  // namespace next
