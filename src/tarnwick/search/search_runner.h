// Runs one search on the calling thread: for tests and benchmarks, which need the search's
// lines and figures without a search thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

struct SearchRun {
    std::vector<std::string> lines;  // every line the search wrote, in order
    uint64_t nodes = 0;
    int32_t score = 0;
    int64_t cpuMicros = 0;
};

// Searches the board to the depth with the agent's current table (not cleared here), exactly
// as a "go depth" search would, but synchronously. Lines are captured, not printed. With a
// budget of zero or more milliseconds the search is also timed, as "go movetime" would be.
SearchRun runSearchSync(const Board& board, int32_t depth, int64_t budgetMs = -1);
