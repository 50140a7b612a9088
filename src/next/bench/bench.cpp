/*
 * Searches a fixed list of positions one after another to a given depth and adds up nodes and
 * speed. A single pool serves the whole run, but its table and history are cleared before each
 * position, so that what one search learnt does not change the node count of the next. The list
 * and its order fix what the report's index refers to.
 */
#include "next/bench/bench.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "board/board.h"
#include "next/nnue/network.h"
#include "next/search/thread_pool.h"

namespace next {

namespace {

const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 25",
    "8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 0 40",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 14",
    "3r1rk1/p4ppp/1qp1b3/2b5/4P3/2N1B3/PPQ2PPP/3R1RK1 b - - 3 17",
};

}  // namespace

BenchTotal runBench(int depth, int threads, const std::function<void(const BenchPosition&)>& report) {
    if (depth <= 0) depth = BENCH_DEPTH;
    ThreadPool pool;
    pool.setThreadCount(std::max(1, threads));
    pool.table().resize(16);
    uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    int index = 0;
    for (const char* fen : BENCH_POSITIONS) {
        ++index;
        pool.table().clear();
        pool.clearHistory();
        Board board;
        board.loadFromFen(fen);
        SearchLimits limits;
        limits.depth = depth;
        SearchSettings settings;
        settings.net = nnue::embedded();
        // The key list holds just the position itself, so no earlier game positions are passed on
        // for repetitions.
        pool.start(board, std::vector<uint64_t>(1, board.key), limits, settings);
        pool.wait();
        const SearchResult r = pool.result();
        total += r.nodes;
        // The callback may be left empty; calling an empty std::function would throw.
        if (report) report(BenchPosition{index, r.best, r.depth, r.nodes});
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Multiplying first keeps the precision: 500000 nodes in 250 ms give 2000000 per second. A run
    // under one millisecond is counted as one.
    const uint64_t nps = ms > 0 ? total * 1000 / static_cast<uint64_t>(ms) : total * 1000;
    return BenchTotal{total, nps};
}

}  // namespace next
