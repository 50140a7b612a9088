// tarnwick-next: a UCI chess engine on the Tarnwick board.
//   tarnwick-next          the UCI protocol on standard input and output
//   tarnwick-next bench [depth [threads]]
//                          a fixed search over fixed positions; the last line is the signature
//   tarnwick-next analyse [options] [GAMES.pgn]
//                          the games annotated with evaluations, marked mistakes and better lines
#include <cstdio>
#include <iostream>
#include <string>

#include "board/zobrist.h"
#include "next/analyse/analyse_command.h"
#include "next/bench/bench.h"
#include "next/uci/uci_engine.h"

int main(int argc, char** argv) {
    initRandomGenerator();
    initializeZobristKeys();
    if (argc > 1 && std::string(argv[1]) == "bench") {
        const int depth = argc > 2 ? std::atoi(argv[2]) : 0;
        const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
        next::runBench(depth, threads);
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
