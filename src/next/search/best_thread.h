// Which thread's result a finished search plays, and the reply it expects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"
#include "next/search/root_moves.h"
#include "next/tt/transposition_table.h"

namespace next {

class Worker;

// The worker whose move is played among the first `participants`: the deepest completed
// iteration, the better score between equals, and a shorter mate found by any. The main
// thread (the first) when nothing beats it.
Worker& bestThread(const std::vector<std::unique_ptr<Worker>>& workers, int32_t participants);

// The reply the search expects to the root move: the second move of its line, else the move
// the table holds for the position after it if that is legal there; EMPTY_MOVE for none.
Move ponderMove(const Board& root, const RootMove& played, TranspositionTable& table);

}  // namespace next
