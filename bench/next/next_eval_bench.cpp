// Evaluations per processor second of tarnwick-next's evaluation, on a few fixed positions and
// on every position one legal move away from them (so that the pawn cache meets both hits and
// misses, as in a search). Prints only; checks nothing.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/board.h"
#include "board/cpu_clock.h"
#include "board/move_list.h"
#include "next/eval/evaluate.h"

namespace {

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/5k2/3p4/1p1Pp3/pP2Pp2/P4P1K/6R1/8 b - - 0 50",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 60",
};

constexpr int ROUNDS = 20000;

}  // namespace

int main() {
    std::vector<Board> boards;
    for (const char* fen : FENS) {
        Board root;
        root.loadFromFen(fen);
        boards.push_back(root);
        MoveList list;
        list.size = list.index = 0;
        MoveIterator moves(list);
        root.generateCaptures(moves, root.sideToMove);
        root.generateNonCaptures(moves, root.sideToMove);
        for (uint64_t i = 0; i < list.size; ++i) {
            Board child = root;
            MoveBackup backup;
            child.doMove(list.moves[i], backup);
            if (!child.isAttacked(root.sideToMove, KING)) boards.push_back(child);
        }
    }
    next::Evaluator evaluator;
    int64_t checksum = 0;
    const int64_t start = processClock();
    for (int round = 0; round < ROUNDS; ++round) {
        for (const Board& board : boards) checksum += evaluator.evaluate(board);
    }
    const double seconds = (processClock() - start) / 1e6;
    const double evals = static_cast<double>(ROUNDS) * boards.size();
    std::printf("next_eval_bench: %zu positions x %d rounds, %.3f s, %.2f M evals/s (checksum %lld)\n",
                boards.size(), ROUNDS, seconds, seconds > 0 ? evals / seconds / 1e6 : 0.0,
                static_cast<long long>(checksum));
    return 0;
}
