// The "go perft" command: the legal move tree counted to a depth, one line per root move.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

namespace next {

// Deepest "go perft" accepted; deeper requests are cut to it (nothing that deep ends in a
// lifetime anyway, and "stop" or "quit" ends any count).
inline constexpr int32_t MAX_PERFT_DEPTH = 20;

// Leaves of the legal move tree below the position; stops early (with a meaningless count) once
// `stop` is set.
uint64_t perftCount(Board& board, int32_t depth, const std::atomic<bool>& stop);

// Writes "<move>: <leaves>" for every legal move, a blank line and "Nodes searched: <total>";
// when stopped first, an info string instead of the total.
void perftReport(Board board, int32_t depth, const std::atomic<bool>& stop);

}  // namespace next
