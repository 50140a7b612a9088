// What a "go" asks for, as the command reader parsed it: the clock (the time manager's part)
// and the limits of the search itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "next/time/limits.h"

namespace next {

struct SearchLimits : ClockLimits {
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
};

}  // namespace next
