// Figures for the evaluation and the move scoring: evaluations per processor second on a few
// positions (opening, middlegame, an endgame decided by material and one that is not), and
// scored-and-sorted move lists per processor second. Prints only; checks nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/cpu_clock.h"
#include "board/zobrist.h"
#include "tarnwick/eval/evaluator.h"
#include "board/move_list.h"
#include "tarnwick/ordering/move_ordering.h"

namespace {

struct Position {
    const char* name;
    const char* fen;
};

// Positions used for scoring need at least one pseudo-legal move, because scoringSpeed reads the
// first list entry without checking the size.
const Position positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"middlegame", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"late middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 40"},
    {"endgame, rook up (lazy)", "8/5k2/3p4/1p1Pp3/pP2Pp2/P4P1K/6R1/8 b - - 0 50"},
    {"endgame, level", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 60"},
};

constexpr int EVAL_ROUNDS = 5000000;
constexpr int SCORE_ROUNDS = 500000;

// The board stays the same for the whole loop, so this times repeated calls on one position with
// one evaluator kept throughout. Printing the sum keeps the calls from being optimised away. It is
// 64-bit because 5,000,000 scores of 500 already add up to 2,500,000,000, past the int32_t range.
void evalSpeed(const Position& p) {
    Board board;
    board.loadFromFen(p.fen);
    Evaluator evaluator;
    int64_t checksum = 0;
    const int64_t start = processClock();
    for (int round = 0; round < EVAL_ROUNDS; ++round) checksum += evaluator.evaluate(board);
    // Clock ticks are microseconds: a difference of 2,500,000 gives 2.5 s, printed as 2.00 M
    // evals/s. The extra evaluate call in the printf comes after this reading and is not timed.
    const double seconds = (processClock() - start) / 1e6;
    std::printf("  %-26s %8.3f s %8.2f M evals/s  (score %d, sum %lld)\n", p.name, seconds,
                seconds > 0 ? EVAL_ROUNDS / seconds / 1e6 : 0.0, evaluator.evaluate(board),
                static_cast<long long>(checksum));
}

// Moves are generated once, before the clock starts, so the loop times only the list copy, the
// scoring and the sort.
void scoringSpeed(const Position& p) {
    Board board;
    board.loadFromFen(p.fen);
    Evaluator evaluator;
    evaluator.evaluate(board);
    MoveList generated;
    generated.size = 0;
    generated.index = 0;
    MoveIterator source(generated);
    board.generateCaptures(source, board.sideToMove);
    board.generateNonCaptures(source, board.sideToMove);

    // A local array starts with indeterminate values, so it is zeroed before scoreMoves gets it.
    int32_t history[13][64];
    std::memset(history, 0, sizeof(history));
    const Move none = EMPTY_MOVE;
    const Move unfilled = Move{0, 0, 0, 0, 0};
    MoveList list;
    int64_t checksum = 0;
    const int64_t start = processClock();
    for (int round = 0; round < SCORE_ROUNDS; ++round) {
        // Scoring reorders the list in place; without a fresh copy, later rounds would sort an
        // already sorted list.
        list = generated;
        MoveIterator moves(list);
        scoreMoves(moves, board, evaluator, 1, none, none, unfilled, unfilled, history);
        checksum += list.moves[0].score;
    }
    const double seconds = (processClock() - start) / 1e6;
    std::printf("  %-26s %3llu moves %8.3f s %8.2f M lists/s  (sum %lld)\n", p.name,
                static_cast<unsigned long long>(generated.size), seconds,
                seconds > 0 ? SCORE_ROUNDS / seconds / 1e6 : 0.0, static_cast<long long>(checksum));
}

}  // namespace

int main() {
    // Both set-up calls come before any Board is loaded.
    initRandomGenerator();
    initializeZobristKeys();
    std::printf("eval_bench (%d-bit build)\n", static_cast<int>(sizeof(void*) * 8));
    std::printf("evaluate, %d calls per position:\n", EVAL_ROUNDS);
    for (const Position& p : positions) evalSpeed(p);
    std::printf("interior scoring and sort (list copy included), %d lists per position:\n", SCORE_ROUNDS);
    for (const Position& p : positions) scoringSpeed(p);
    return 0;
}
