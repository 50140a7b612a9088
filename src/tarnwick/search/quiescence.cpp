#include "tarnwick/agent/search_agent.h"
#include "tarnwick/ordering/move_ordering.h"
#include "tarnwick/search/simple_pv_search.h"

int32_t SimplePVSearch::quiescence(Board& position, int32_t alpha, int32_t beta, int32_t depthLeft, PvLine& line) {
    ++nodes;
    if (shouldStop(searching())) return 0;

    // Only compared with the window below, so a bound outside it serves as well as the score;
    // the clamp moves a bound and the score alike and keeps them on the same side of it.
    const int32_t standPat = boundedStaticScore(evaluator.evaluateInWindow(position, alpha, beta));
    if (standPat >= beta || depthLeft == 0) {
        line.count = 0;
        return beta;
    }

    PvLine localLine;
    localLine.empty();

    const PieceColor side = position.sideToMove;
    MoveIterator moves;
    position.generateCaptures(moves, side);
    moves.ownList.index = 0;
    scoreCaptureMoves(moves.ownList, position, evaluator);

    int32_t best = standPat >= alpha ? standPat : alpha;
    MoveBackup backup;
    while (Move* move = nextOrderedMove(moves.ownList)) {
        position.doMove(*move, backup);
        evaluator.prefetch(position);
        if (position.isAttacked(side, KING)) {
            position.undoMove(backup);
            continue;
        }
        const int32_t v = -quiescence(position, -beta, -best, depthLeft - 1, localLine);
        position.undoMove(backup);
        if (shouldStop(searching())) return 0;
        if (v >= beta) return beta;
        if (v > best) {
            line.take(*move, localLine);
            best = v;
        }
    }
    return best;
}
