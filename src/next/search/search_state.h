// What the threads of one search share: the stop request, the limits, the clock, the
// transposition table, every thread's node counter and the listener of its reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "next/search/limits.h"
#include "next/search/listener.h"
#include "next/time/time_manager.h"
#include "next/tt/transposition_table.h"

namespace next {

class Worker;

struct SearchState {
    std::atomic<bool> stop{false};
    std::atomic<bool> pondering{false};
    SearchLimits limits;
    TimeManager time;
    TranspositionTable* table = nullptr;
    std::vector<Worker*> workers;
    int32_t multiPV = 1;
    SearchListener* listener = nullptr;  // nullptr: nothing is reported

    uint64_t totalNodes() const;
    bool nodeLimitReached() const { return limits.nodes > 0 && totalNodes() >= limits.nodes; }
};

}  // namespace next
