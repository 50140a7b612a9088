// "tarnwick-next bench": fixed positions searched to a fixed depth on one thread with a
// cleared table, one line per position and a last line "<nodes> nodes <nps> nps". The node
// count is the engine's signature: any change of search or evaluation shows in it.
#pragma once

#include <cstdint>
#include <functional>

#include "board/board.h"

namespace next {

constexpr int BENCH_DEPTH = 11;
// What the command line may ask for: deeper than the search reaches, or more threads than a
// pool starts, means nothing more.
constexpr int BENCH_MAX_DEPTH = 100;
constexpr int BENCH_MAX_THREADS = 1024;

// What one position of the benchmark gave.
struct BenchPosition {
    int index = 0;  // from 1
    Move best = EMPTY_MOVE;
    int32_t depth = 0;
    uint64_t nodes = 0;
};

struct BenchTotal {
    uint64_t nodes = 0;
    uint64_t nodesPerSecond = 0;
};

// Runs the benchmark (depth 0: the default), handing each position's result to `report` as it
// ends. More than one thread measures the parallel search (its node count is then not
// reproducible).
BenchTotal runBench(int depth, int threads, const std::function<void(const BenchPosition&)>& report);

}  // namespace next
