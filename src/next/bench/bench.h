// "tarnwick-next bench": fixed positions searched to a fixed depth on one thread with a
// cleared table, one line per position and a last line "<nodes> nodes <nps> nps". The node
// count is the engine's signature: any change of search or evaluation shows in it.
#pragma once

#include <cstdint>

namespace next {

constexpr int BENCH_DEPTH = 11;

// Runs the benchmark (depth 0: the default) and returns the total node count. More than one
// thread measures the parallel search (its node count is then not reproducible).
uint64_t runBench(int depth, int threads = 1);

}  // namespace next
