/*
 * Searches the bench positions one after another on the search's stack and reports their summed
 * node count and speed. The command starts the engine core, passes a totals struct to the worker
 * through a void pointer, reads it afterwards, and shuts the core down on both exits.
 */
#include "tarnwick/uci/bench_command.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "board/cpu_clock.h"
#include "common/output.h"
#include "common/string_util.h"
#include "tarnwick/search/bench_positions.h"
#include "tarnwick/search/search_runner.h"
#include "tarnwick/uci/engine.h"

namespace {

struct BenchTotals {
    uint64_t nodes = 0;
    int64_t wallMicros = 0;
};

void* runBenchPositions(void* totalsPointer) {
    BenchTotals& totals = *static_cast<BenchTotals*>(totalsPointer);
    SearchAgent& agent = SearchAgent::getInstance();
    const std::span<const BenchPosition> positions = benchPositions();
    for (size_t i = 0; i < positions.size(); ++i) {
        const BenchPosition& p = positions[i];
        Board board;
        board.loadFromFen(p.fen);
        // Entries left by the previous position could change the node count and make it depend on
        // the list's order.
        if (SearchAgent::Table* t = agent.table()) t->clear();
        const int64_t start = wallClock();
        const SearchRun run = runSearchSync(board, p.depth);
        const int64_t micros = wallClock() - start;
        totals.nodes += run.nodes;
        totals.wallMicros += micros;
        // runSearchSync has removed its sink by now, so this line is not captured with the
        // search's own.
        Output::line("position " + std::to_string(i + 1) + "/" + std::to_string(positions.size()) + " depth " +
                     StringUtil::toStr(p.depth) + " nodes " + std::to_string(run.nodes) + " time " +
                     std::to_string(micros / 1000) + " ms fen " + p.fen);
    }
    return nullptr;
}

}  // namespace

int runBenchCommand() {
    startEngineCore();
    // The searches need the search thread's stack, not whatever the command thread was given.
    BenchTotals totals;
    if (!runOnSearchStack(runBenchPositions, &totals)) {
        std::fputs("tarnwick: could not start the bench thread\n", stderr);
        shutdownEngineCore();
        return 1;
    }
    // For example, 3000000 nodes in 2000000 microseconds give 1500000. The product is formed in
    // double because it could overflow 64 bits; with no measured time the node count stands in.
    const uint64_t nps =
        totals.wallMicros > 0 ? static_cast<uint64_t>(static_cast<double>(totals.nodes) * 1e6 /
                                                      static_cast<double>(totals.wallMicros))
                              : totals.nodes;
    Output::line(std::to_string(totals.nodes) + " nodes " + std::to_string(nps) + " nps");
    shutdownEngineCore();
    return 0;
}
