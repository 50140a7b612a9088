/*
 * Holds a fixed set of chess positions in FEN, each paired with a number, and hands them out as a
 * read-only view in table order, with nothing parsed or checked here.
 */
#include "tarnwick/search/bench_positions.h"

namespace {

// Each rank of a FEN must add up to eight squares, as r3k2r does with 1+3+1+2+1, and castling
// letters need their king and rook still at home. The number is 6 or 7 on crowded boards and
// climbs to 14 for a king and pawn against a king.
constexpr BenchPosition POSITIONS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 9},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 6},
    {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2", 7},
    {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 7},
    {"rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3 0 2", 7},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 6},
    {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3", 7},
    {"r2q1rk1/ppp2ppp/2n1bn2/2b1p3/3pP3/3P1NPP/PPP1NPB1/R1BQ1RK1 b - - 0 9", 6},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 14", 6},
    {"3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22", 6},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 6},
    {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 6},
    {"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 8},
    {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1", 6},
    {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 6},
    {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 6},
    {"2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1", 8},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 9},
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 12},
    {"8/8/1p1r1k2/p1pPN1p1/P3KnP1/1P6/8/3R4 b - - 0 1", 8},
    {"8/5pk1/6p1/8/8/6P1/5PK1/8 w - - 0 40", 11},
    {"8/8/8/4k3/8/8/8/R3K3 w Q - 0 1", 9},
    {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 14},
    {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", 9},
    {"8/8/8/3k4/8/8/2Q5/K6r w - - 0 1", 8},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 10},
};

}  // namespace

// The span owns nothing, but the table has static storage, so callers may keep the view for the
// whole run.
std::span<const BenchPosition> benchPositions() {
    // The length comes from the array's type, so a new row needs no count changed.
    return POSITIONS;
}
