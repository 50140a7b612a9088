/*
 * Runs one blocking search at a time on a thread pool it owns and turns the pool's result into a
 * verdict. The pool lives as long as the searcher, so its hash table and history carry over from
 * one search to the next until newGame() clears both.
 */
#include "next/analyse/position_searcher.h"

#include "next/nnue/network.h"
#include "next/search/thread_pool.h"
#include "next/search/worker.h"

namespace next::analyse {

PositionSearcher::PositionSearcher(const PositionLimits& given) : limits(given), pool(std::make_unique<ThreadPool>()) {
    pool->setThreadCount(limits.threads);
    pool->table().resize(limits.hashMb);
}

// Defined here because the header only declares ThreadPool, and unique_ptr needs the complete type
// to delete it.
PositionSearcher::~PositionSearcher() = default;

void PositionSearcher::newGame() {
    pool->table().clear();
    pool->clearHistory();
}

int32_t PositionSearcher::matedScore() {
    return -MATE_SCORE;
}

PositionVerdict PositionSearcher::search(const Board& board, const std::vector<uint64_t>& gameKeys) {
    SearchLimits searchLimits;
    searchLimits.nodes = limits.nodes;
    searchLimits.depth = limits.depth;
    // No time limit is 0 in PositionLimits but is handed on as -1.
    searchLimits.moveTime = limits.moveTime > 0 ? limits.moveTime : -1;
    // A search without any limit would never end.
    if (limits.nodes == 0 && limits.depth <= 0 && limits.moveTime <= 0) searchLimits.depth = 1;
    SearchSettings settings;
    settings.moveOverhead = 0;
    settings.net = nnue::embedded();
    pool->start(board, gameKeys, searchLimits, settings);
    pool->wait();
    const SearchResult result = pool->result();
    PositionVerdict verdict;
    verdict.best = result.best;
    verdict.score = result.score;
    verdict.depth = result.depth;
    verdict.nodes = result.nodes;
    verdict.line = result.pv;
    if (isMateScore(result.score)) verdict.mateMoves = mateMoves(result.score);
    return verdict;
}

}  // namespace next::analyse
