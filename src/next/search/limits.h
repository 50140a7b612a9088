// What a "go" asks for, as the command reader parsed it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace next {

using Clock = std::chrono::steady_clock;

struct SearchLimits {
    int64_t time[2] = {-1, -1};  // remaining clock per colour in ms; -1 when not given
    int64_t increment[2] = {0, 0};
    int32_t movesToGo = 0;
    int64_t moveTime = -1;
    int32_t depth = 0;   // 0: no depth limit
    uint64_t nodes = 0;  // 0: no node limit
    // No new iteration once this many nodes are spent (0: none); the data generator's limit,
    // so every move ends on a finished iteration and the hard limit above only guards the rare
    // iteration that explodes.
    uint64_t softNodes = 0;
    int32_t mate = 0;    // 0: no mate search
    bool infinite = false;
    bool ponder = false;
    std::vector<std::string> searchMoves;
    Clock::time_point start = Clock::now();

    bool hasClock() const { return time[0] >= 0 || time[1] >= 0; }
};

}  // namespace next
