/*
 * Chooses the worker whose result is played in one pass over the participants, and finds the reply
 * to expect from the played line or, failing that, from the table.
 */
#include "next/search/best_thread.h"

#include "next/search/worker.h"

namespace next {

Worker& bestThread(const std::vector<std::unique_ptr<Worker>>& workers, int32_t participants) {
    Worker* best = workers[0].get();
    for (int32_t i = 1; i < participants; ++i) {
        Worker* w = workers[static_cast<size_t>(i)].get();
        // A helper that completed no iteration has no result to compare. Worker 0 is the starting
        // choice without this test, so workers must not be empty.
        if (w->rootMoves.empty() || w->completedDepth == 0) continue;
        const int32_t score = w->bestScore();
        const int32_t bestScore = best->bestScore();
        const bool deeper = w->completedDepth > best->completedDepth ||
                            (w->completedDepth == best->completedDepth && score > bestScore);
        // A shorter mate found anywhere is played.
        const bool shorterMate = score >= MATE_BOUND && score > bestScore;
        if (deeper || shorterMate) best = w;
    }
    return *best;
}

Move ponderMove(const Board& root, const RootMove& played, TranspositionTable& table) {
    if (played.pvLength > 1) return played.pv[1];
    // The move is made on a copy; root stays as it was.
    Board board = root;
    MoveBackup backup;
    board.doMove(played.move, backup);
    TTHit hit;
    Move reply;
    if (!table.probe(board.key, hit) || !decodeTableMove(board, hit.move, reply)) return EMPTY_MOVE;
    if (!board.findLegalMove(reply.from, reply.to, reply.promotionPiece, reply)) return EMPTY_MOVE;
    return reply;
}

}  // namespace next
