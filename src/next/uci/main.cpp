// tarnwick-next: a UCI chess engine on the Tarnwick board.
//   tarnwick-next          the UCI protocol on standard input and output
//   tarnwick-next bench [depth [threads]]
//                          a fixed search over fixed positions; the last line is the signature
//   tarnwick-next analyse [options] [GAMES.pgn]
//                          the games annotated with evaluations, marked mistakes and better lines
#include <algorithm>
#include <iostream>
#include <string>

#include "board/zobrist.h"
#include "common/output.h"
#include "next/analyse/analyse_command.h"
#include "next/bench/bench.h"
#include "next/uci/uci_engine.h"

namespace {

// A bench argument: a whole number within [low, high], else the fallback (the command line is
// outside input like any other).
int benchArgument(int argc, char** argv, int index, int low, int high, int fallback) {
    if (index >= argc) return fallback;
    const std::string text = argv[index];
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return std::clamp(std::stoi(text), low, high);
}

}  // namespace

int main(int argc, char** argv) {
    initRandomGenerator();
    initializeZobristKeys();
    if (argc > 1 && std::string(argv[1]) == "bench") {
        const int depth = benchArgument(argc, argv, 2, 1, next::BENCH_MAX_DEPTH, next::BENCH_DEPTH);
        const int threads = benchArgument(argc, argv, 3, 1, next::BENCH_MAX_THREADS, 1);
        const next::BenchTotal total = next::runBench(depth, threads, [](const next::BenchPosition& p) {
            Output::line("position " + std::to_string(p.index) + " bestmove " + moveToString(p.best) + " depth " +
                         std::to_string(p.depth) + " nodes " + std::to_string(p.nodes));
        });
        Output::line(std::to_string(total.nodes) + " nodes " + std::to_string(total.nodesPerSecond) + " nps");
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "analyse") return next::analyse::run({argv + 2, argv + argc});
    std::ios::sync_with_stdio(false);
    next::UciEngine engine;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!engine.handle(line)) return 0;
    }
    engine.finish();
    return 0;
}
