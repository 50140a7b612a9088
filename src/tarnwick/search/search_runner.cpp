/*
 * Runs one search on the caller's thread by borrowing the shared agent: its board, running flag
 * and table, plus the output sink.
 */
#include "tarnwick/search/search_runner.h"

#include "tarnwick/agent/search_agent.h"
#include "board/cpu_clock.h"
#include "tarnwick/search/simple_pv_search.h"
#include "common/output.h"

SearchRun runSearchSync(const Board& board, int32_t depth, int64_t budgetMs) {
    SearchAgent& agent = SearchAgent::getInstance();
    agent.stopAndWait();
    SearchRun result;
    Output::setSink([&result](const std::string& text) { result.lines.push_back(text); });
    agent.searchBoard = board;
    if (SearchAgent::Table* t = agent.table()) t->writes = 0;
    // The search polls this flag and stops at once when it is false; run() clears it again.
    agent.searchInProgress.store(true, std::memory_order_relaxed);
    {
        SimplePVSearch search(&agent);
        search.maxDepth = depth;
        // A negative budget leaves the search untimed, while 0 still lets depth 1 finish.
        if (budgetMs >= 0) {
            search.untimed = false;
            search.timeBudget = budgetMs;
        }
        const int64_t start = processClock();
        search.run();
        result.cpuMicros = processClock() - start;
        result.nodes = search.nodes;
        result.score = search.getScore();
    }
    Output::setSink(nullptr);
    return result;
}
