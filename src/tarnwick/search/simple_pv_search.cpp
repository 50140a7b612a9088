#include "tarnwick/search/simple_pv_search.h"

#include <ctime>
#include <cstring>

#include "tarnwick/agent/search_agent.h"
#include "board/cpu_clock.h"

SimplePVSearch::SimplePVSearch(SearchAgent* searchAgent)
    : agent(searchAgent),
      maxDepth(80),
      score(0),
      timeBudget(0),
      startTime(0),
      nodes(0),
      elapsed(0),
      untimed(true),
      infinite(false),
      evaluator(),
      deadline(0),
      wallDeadline(0),

      rootMoves() {
    for (auto& ply : killerMoves) ply[0] = ply[1] = EMPTY_MOVE;
    std::memset(historyTable, 0, sizeof(historyTable));
}

SimplePVSearch::~SimplePVSearch() = default;

bool SimplePVSearch::timedStop() {
    if (infinite) return false;
    if ((nodes & 1000) == 1000) return false;
    // Reading the processor clock costs a system call, several times more than a node; the
    // clocks are read at the first poll and then at every CLOCK_POLL_INTERVAL-th, which delays a
    // time stop by a fraction of a millisecond. Once the time is up it stays up.
    if (timeUp) return true;
    if (clockPolls++ % CLOCK_POLL_INTERVAL != 0) return false;
    timeUp = processClock() >= deadline || wallClock() >= wallDeadline;
    return timeUp;
}

int32_t SimplePVSearch::clockMs() {
    return static_cast<int32_t>(processClock() / 1000);
}


