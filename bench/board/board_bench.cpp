// Figures for the board code: make-and-take-back pairs per processor second on the four boards of
// the "test" command, and legal perft leaves per processor second. Prints only; checks nothing.
// Optional arguments: the round count of the first part, and 0 to skip perft.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/cpu_clock.h"
#include "board/zobrist.h"
#include "board/move_list.h"

namespace {

struct TestBoard {
    const char* name;
    const char* moves;  // played from the start position, or nullptr
    const char* fen;    // used when moves is nullptr
};

const TestBoard testBoards[] = {
    {"board 1 (17 moves)",
     "c2c4 h7h6 g1f3 g7g6 e2e4 f7f6 f3h4 e7e6 h4g6 d7d6 g6h8 c7c6 d2d4 b7b6 b1c3 a7a6 d1h5", nullptr},
    {"board 2 (start)", "", nullptr},
    {"board 3 (9 moves, in check)", "e2e4 h7h6 d2d4 g7g6 b1c3 f7f6 d1g4 e7e6 g4g6", nullptr},
    {"board 4 (after e2e4)", nullptr, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
};

struct PerftCase {
    const char* fen;
    int depth;
};

const PerftCase perftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4},
};

// The self-test's count; a smaller one given on the command line serves instruction counting
// under valgrind.
int rounds = 1000000;

// The loop of the self-test report, timed alone.
void makeTakeBack(const TestBoard& tb) {
    Board board;
    if (tb.moves != nullptr) {
        board.loadFromMoves(tb.moves);
    } else {
        board.loadFromFen(tb.fen);
    }
    const PieceColor side = board.sideToMove;
    MoveList list;
    for (Move& m : list.moves) m = EMPTY_MOVE;
    int64_t pairs = 0;
    const int64_t start = processClock();
    for (int round = 0; round < rounds; ++round) {
        list.size = 0;
        list.index = 0;
        MoveIterator moves(list);
        board.generateCaptures(moves, side);
        board.generateNonCaptures(moves, side);
        MoveBackup backup;
        for (uint64_t i = 0; i < list.size; ++i) {
            board.doMove(list.moves[i], backup);
            board.undoMove(backup);
        }
        pairs += static_cast<int64_t>(list.size);
    }
    const int64_t micros = processClock() - start;
    const double seconds = micros / 1e6;
    std::printf("  %-30s %10lld pairs %8.3f s %8.1f M pairs/s  (key %s)\n", tb.name,
                static_cast<long long>(pairs), seconds, seconds > 0 ? pairs / seconds / 1e6 : 0.0,
                board.getKey() == board.generateKey() ? "ok" : "MISMATCH");
}

void perftSpeed(const PerftCase& pc) {
    Board board;
    board.loadFromFen(pc.fen);
    const int64_t start = processClock();
    const uint64_t leaves = legalPerft(board, pc.depth);
    const double seconds = (processClock() - start) / 1e6;
    std::printf("  depth %d %12llu leaves %8.3f s %8.1f M leaves/s  %s\n", pc.depth,
                static_cast<unsigned long long>(leaves), seconds, seconds > 0 ? leaves / seconds / 1e6 : 0.0,
                pc.fen);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    const bool withPerft = argc <= 2 || std::atoi(argv[2]) != 0;
    initRandomGenerator();
    initializeZobristKeys();
    std::printf("board_bench (%d-bit build)\n", static_cast<int>(sizeof(void*) * 8));
    std::printf("generate + make + take back, %d rounds per board:\n", rounds);
    for (const TestBoard& tb : testBoards) makeTakeBack(tb);
    if (!withPerft) return 0;
    std::printf("legal perft:\n");
    for (const PerftCase& pc : perftCases) perftSpeed(pc);
    return 0;
}
