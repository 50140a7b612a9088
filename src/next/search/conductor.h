// The main search thread's part of a search besides searching: it alone watches the clock and
// the node limit from the first completed iteration on, reports the search's progress to the
// listener, decides after each iteration whether another starts, and ends the search (the
// helpers stop with it). The helpers only search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "next/search/search_state.h"

namespace next {

class Worker;

class Conductor {
public:
    explicit Conductor(SearchState& shared) : state(shared) {}

    // A search starts.
    void begin() { previousBest = EMPTY_MOVE; }
    // Between nodes: whether the node limit or the clock ends the search now. Never before the
    // first iteration is complete, so that every search has a searched move.
    bool limitReached(int32_t completedDepth) const;
    int64_t elapsed() const { return state.time.elapsed(); }

    // The root move being searched, shown once the search has run a while.
    void reportCurrentMove(int32_t depth, const Move& move, size_t index) const;
    // A failed aspiration window, shown in a long search only.
    void reportBound(const Worker& worker, int32_t depth, size_t pvIndex, int32_t alpha, int32_t beta) const;
    // The lines of a worker's last completed iteration (played from a helper).
    void reportBestLine(const Worker& worker) const;
    // After a completed iteration of `depth` that began at `iterationStart` (ms): reports its
    // lines and says whether the search ends here.
    bool iterationEnds(const Worker& worker, int32_t depth, size_t lines, int64_t iterationStart);
    // The main thread's search is over: the helpers stop.
    void endSearch() { state.stop.store(true, std::memory_order_relaxed); }

private:
    // The lines of `pvIndex` and those before it at `depth`, the later ones at the depth before;
    // a failed window (alpha or beta finite) only its own line, with its bound.
    void reportLines(const Worker& worker, int32_t depth, size_t pvIndex, int32_t alpha, int32_t beta) const;

    SearchState& state;
    Move previousBest = EMPTY_MOVE;
};

}  // namespace next
