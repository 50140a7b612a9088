// Fixed-depth searches over a fixed set of positions, each from a cleared table. Prints nodes,
// processor time and speed per position and in total; the last line is the total node count,
// the signature of the search's behaviour: a change meant only to make the engine faster must
// leave it unchanged.
#include <cstdio>
#include <string>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "board/zobrist.h"
#include "tarnwick/search/bench_positions.h"
#include "tarnwick/search/search_runner.h"

int main() {
    initRandomGenerator();
    initializeZobristKeys();
    SearchAgent& agent = SearchAgent::getInstance();

    uint64_t totalNodes = 0;
    int64_t totalMicros = 0;
    int index = 0;
    std::printf("%3s %5s %12s %10s %12s  %s\n", "#", "depth", "nodes", "cpu ms", "nodes/s", "fen");
    for (const BenchPosition& p : benchPositions()) {
        ++index;
        Board board;
        board.loadFromFen(p.fen);
        if (SearchAgent::Table* t = agent.table()) t->clear();
        const SearchRun run = runSearchSync(board, p.depth);
        totalNodes += run.nodes;
        totalMicros += run.cpuMicros;
        const double seconds = static_cast<double>(run.cpuMicros) / 1e6;
        std::printf("%3d %5d %12llu %10.1f %12.0f  %s\n", index, p.depth, static_cast<unsigned long long>(run.nodes),
                    static_cast<double>(run.cpuMicros) / 1000.0, seconds > 0 ? static_cast<double>(run.nodes) / seconds : 0.0,
                    p.fen);
    }
    const double seconds = static_cast<double>(totalMicros) / 1e6;
    std::printf("Total: %llu nodes in %.1f cpu ms, %.0f nodes/s\n", static_cast<unsigned long long>(totalNodes),
                static_cast<double>(totalMicros) / 1000.0, seconds > 0 ? static_cast<double>(totalNodes) / seconds : 0.0);
    std::printf("Signature: %llu\n", static_cast<unsigned long long>(totalNodes));
    return 0;
}
