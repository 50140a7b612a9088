#include "next/search/worker.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "next/board/check.h"
#include "next/board/draw_rules.h"
#include "next/board/material.h"
#include "next/board/move_kind.h"
#include "next/board/see.h"
#include "next/search/move_picker.h"
#include "next/search/params.h"

namespace next {

namespace {

// Iterations stop this far short of the ply limit, so that extensions below the root still
// find room on the stacks.
constexpr int32_t MAX_ITERATION_DEPTH = MAX_PLY - 8;

// Nodes counted between two looks at the clock, the node limit and the stop request (a power
// of two): often enough to stop within a fraction of a millisecond.
constexpr uint64_t LIMIT_CHECK_INTERVAL = 256;
static_assert((LIMIT_CHECK_INTERVAL & (LIMIT_CHECK_INTERVAL - 1)) == 0);

// Half moves without a capture or pawn move after which the game is drawn (the fifty-move rule).
constexpr int32_t FIFTY_MOVE_PLIES = 100;

// Quiet moves of a node remembered for the history malus when a later one cuts off; the rest
// go without.
constexpr int MAX_QUIETS_TRIED = 64;

// Late-move reductions by depth and move number: grows with the logarithm of both. Depths and
// move numbers beyond the table read its last row and column.
struct ReductionTable {
    static constexpr int SIZE = 64;
    int8_t value[SIZE][SIZE];
    ReductionTable() { fill(); }
    void fill() {
        const double base = param::LmrBase / 100.0;
        const double divisor = param::LmrDivisor / 100.0;
        for (int d = 0; d < SIZE; ++d) {
            for (int m = 0; m < SIZE; ++m) {
                value[d][m] = (d == 0 || m == 0)
                                  ? 0
                                  : static_cast<int8_t>(base + std::log(double(d)) * std::log(double(m)) / divisor);
            }
        }
    }
    int32_t at(int32_t depth, size_t moveNumber) const {
        return value[std::min(depth, SIZE - 1)][std::min<size_t>(moveNumber, SIZE - 1)];
    }
};
// Holds values computed when it was last filled, so a changed LmrBase or LmrDivisor has no effect
// until refreshSearchTables() runs.
ReductionTable REDUCTIONS;

// The reduction of a late quiet root move: the table's less one, and nothing else. The root is
// a PV node (the one less, as below it), and none of what adjusts a reduction further down
// applies there: it has no improving flag, is never a cut node, and its moves are ordered by
// the previous iteration rather than by history.
int32_t rootReduction(int32_t depth, size_t moveNumber) {
    return REDUCTIONS.at(depth, moveNumber) - 1;
}

// Mate scores count plies from the root, but a table entry can be reached at another ply, so it
// stores the distance from its own node. A mate at ply 7 seen from a node at ply 5 is MATE_SCORE -
// 7 and is stored as MATE_SCORE - 2.
inline int32_t scoreToTable(int32_t score, int32_t ply) {
    if (score >= MATE_BOUND) return score + ply;
    if (score <= -MATE_BOUND) return score - ply;
    return score;
}

// Inverse of scoreToTable, with the ply of the reading node: the stored MATE_SCORE - 2 read at ply
// 3 becomes MATE_SCORE - 5. Compare table scores with alpha or beta only after this step.
inline int32_t scoreFromTable(int32_t score, int32_t ply) {
    if (score >= MATE_BOUND) return score - ply;
    if (score <= -MATE_BOUND) return score + ply;
    return score;
}

// Tells whether a stored score settles the window without a search: a lower bound has to reach
// beta and an upper bound must not exceed alpha. Any other inexact score leaves the result open.
inline bool boundAllows(Bound bound, int32_t score, int32_t alpha, int32_t beta) {
    return bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) || (bound == BOUND_UPPER && score <= alpha);
}

}  // namespace

// Workers read the table without a lock, so call this only while no search is running.
void refreshSearchTables() {
    REDUCTIONS.fill();
}

// The counters are read one after another while their threads keep counting, so the sum is
// approximate during a search.
uint64_t SearchState::totalNodes() const {
    uint64_t sum = 0;
    for (const Worker* w : workers) sum += w->nodes.load(std::memory_order_relaxed);
    return sum;
}

Worker::Worker(int threadId, SearchState& shared, Conductor* mainDuties)
    : id(threadId), state(shared), conductor(mainDuties), lists(new MoveList[MOVE_LIST_PLIES]) {
    history.clear();
}

// prepare() leaves the history alone, so what was learned carries over to the next search unless
// this is called.
void Worker::clearHistory() {
    history.clear();
}

int32_t Worker::bestScore() const {
    if (rootMoves.empty()) return 0;
    const int32_t latest = rootMoves[0].latestScore();
    if (latest != -INFINITE_SCORE) return latest;
    // A re-search stopped before it scored its first move, which the iteration before (where
    // it had not raised alpha) left unscored: the best score of that iteration stands for it.
    int32_t best = -INFINITE_SCORE;
    for (const RootMove& m : rootMoves) best = std::max(best, m.previousScore);
    return best != -INFINITE_SCORE ? best : 0;
}

void Worker::prepare(const Board& root, const std::vector<uint64_t>& gameKeys, const std::vector<Move>& rootMoveList,
                     const nnue::Network* evalNet) {
    board = root;
    net = evalNet;
    if (net != nullptr) accumulators.reset(*net, board);
    keys.assign(gameKeys.size() + KEY_PLIES, 0);
    std::copy(gameKeys.begin(), gameKeys.end(), keys.begin());
    keyTop = static_cast<int32_t>(gameKeys.size());
    rootKeyTop = keyTop;
    rootMoves.clear();
    rootMoves.resize(rootMoveList.size());
    for (size_t i = 0; i < rootMoveList.size(); ++i) {
        rootMoves[i].move = rootMoveList[i];
        rootMoves[i].pv[0] = rootMoveList[i];
        rootMoves[i].pvLength = 1;
    }
    nodes.store(0, std::memory_order_relaxed);
    localNodes = 0;
    completedDepth = 0;
    stopped = false;
    for (Frame& f : stack) {
        f.staticEval = NO_EVAL;
        f.killers[0] = f.killers[1] = EMPTY_MOVE;
        f.move = EMPTY_MOVE;
        f.movedPiece = EMPTY;
        f.excluded = EMPTY_MOVE;
        f.doubleExtensions = 0;
    }
    nullBarrier[0] = 0;
}

void Worker::countNode() {
    ++localNodes;
    nodes.store(localNodes, std::memory_order_relaxed);
    if ((localNodes & (LIMIT_CHECK_INTERVAL - 1)) == 0) checkLimits();
}

void Worker::checkLimits() {
    if (state.stop.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
    }
    const bool over = conductor != nullptr ? conductor->limitReached(completedDepth) : state.nodeLimitReached();
    if (over) {
        state.stop.store(true, std::memory_order_relaxed);
        stopped = true;
    }
}

// A single earlier occurrence counts as a draw. Steps of two visit positions with the same side to
// move, and the scan goes back no further than the last irreversible move or null move. With
// current 40, a half-move clock of 6 and barrier 0 it compares keys 38, 36 and 34.
bool Worker::isRepetition(int32_t ply) const {
    const int32_t current = keyTop - 1;
    const int32_t oldest = std::max(nullBarrier[ply], current - board.halfMoveClock);
    for (int32_t i = current - 2; i >= oldest; i -= 2) {
        if (keys[i] == board.key) return true;
    }
    return false;
}

// Returns false with the board restored when the move leaves the mover's own king attacked; keys,
// stack and accumulators are then untouched, so the caller must not call undo(). Each successful
// call needs one undo() with the same backup.
bool Worker::makeMove(const Move& m, MoveBackup& backup, int32_t ply) {
    const PieceColor side = board.sideToMove;
    board.doMove(m, backup);
    if (board.isAttacked(side, KING)) {
        board.undoMove(backup);
        return false;
    }
    // The child soon probes this key, so loading its table entry starts early.
    state.table->prefetch(board.key);
    accumulators.pushMove(ply + 1, board, backup);
    stack[ply].move = m;
    // Read after the move was made, when the piece already stands on its target square.
    stack[ply].movedPiece = board.squares[m.to];
    pushKey();
    nullBarrier[ply + 1] = nullBarrier[ply];
    return true;
}

void Worker::undo(const MoveBackup& backup) {
    board.undoMove(backup);
    popKey();
}

// Looks up the history for replies to the move made `back` plies ago: 1 is the opponent's last
// move, 2 the mover's own. Returns null when the line is too short or that ply was a null move, so
// callers must handle null.
ContinuationTable* Worker::followUpTable(int32_t ply, int32_t back) {
    if (ply < back) return nullptr;
    const Frame& f = stack[ply - back];
    if (f.movedPiece == EMPTY) return nullptr;
    return &history.continuation[f.movedPiece][f.move.to];
}

void Worker::updateQuietStats(int32_t ply, const Move& best, int32_t depth, const Move* tried, int triedCount) {
    const PieceColor side = board.sideToMove;
    const int32_t bonus = std::min(param::HistoryBonusScale * depth * depth, param::HistoryBonusMax);
    ContinuationTable* followUp1 = followUpTable(ply, 1);
    ContinuationTable* followUp2 = followUpTable(ply, 2);
    auto reward = [&](const Move& m, int32_t amount) {
        const Piece piece = board.squares[m.from];
        HistoryTables::update(history.quiet[side][m.from][m.to], amount);
        if (followUp1 != nullptr) HistoryTables::update((*followUp1)[piece][m.to], amount);
        if (followUp2 != nullptr) HistoryTables::update((*followUp2)[piece][m.to], amount);
    };
    reward(best, bonus);
    for (int i = 0; i < triedCount; ++i) reward(tried[i], -bonus);
    if (!stack[ply].killers[0].sameMove(best)) {
        stack[ply].killers[1] = stack[ply].killers[0];
        stack[ply].killers[0] = best;
    }
    if (stack[ply - 1].movedPiece != EMPTY) {
        history.counter[stack[ply - 1].movedPiece][stack[ply - 1].move.to] = best;
    }
}

bool Worker::endedByRule(int32_t ply, bool inCheck, int32_t& score) {
    if (isInsufficientMaterial(board) || isRepetition(ply)) {
        score = 0;
        return true;
    }
    // A mate given on the move that reaches the hundredth half move still wins.
    if (board.halfMoveClock >= FIFTY_MOVE_PLIES) {
        score = (inCheck && !board.hasLegalMove()) ? -MATE_SCORE + ply : 0;
        return true;
    }
    if (ply >= MAX_PLY - 1) {
        score = inCheck ? 0 : staticEvaluation(ply);
        return true;
    }
    return false;
}

int32_t Worker::quiescence(int32_t alpha, int32_t beta, int32_t ply) {
    pvLength[ply] = 0;
    countNode();
    if (stopped) return 0;
    if (ply > selDepth) selDepth = ply;

    const PieceColor side = board.sideToMove;
    const bool inCheck = board.isAttacked(side, KING);
    if (int32_t ruled; endedByRule(ply, inCheck, ruled)) return ruled;

    const bool pvNode = beta - alpha > 1;
    TTHit hit;
    const bool ttHit = state.table->probe(board.key, hit);
    const uint16_t ttMove = ttHit ? hit.move : 0;
    if (ttHit) {
        const int32_t ttScore = scoreFromTable(hit.score, ply);
        if (!pvNode && boundAllows(hit.bound, ttScore, alpha, beta)) return ttScore;
    }

    int32_t bestScore = -INFINITE_SCORE;
    int32_t standPat = NO_EVAL;
    if (!inCheck) {
        standPat = ttHit && hit.eval != NO_EVAL ? hit.eval : staticEvaluation(ply);
        int32_t value = standPat;
        if (ttHit) {
            const int32_t ttScore = scoreFromTable(hit.score, ply);
            if (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && ttScore > value) ||
                (hit.bound == BOUND_UPPER && ttScore < value)) {
                value = ttScore;
            }
        }
        if (value >= beta) return value;
        if (value > alpha) alpha = value;
        bestScore = value;
    }

    // In check every evasion is tried, in the order of the full search; otherwise captures only.
    const ContinuationTable* followUp1 = inCheck ? followUpTable(ply, 1) : nullptr;
    const ContinuationTable* followUp2 = inCheck ? followUpTable(ply, 2) : nullptr;
    MovePicker picker = inCheck ? MovePicker(board, lists[ply], ttMove, EMPTY_MOVE, EMPTY_MOVE,
                                             EMPTY_MOVE, history, followUp1, followUp2)
                                : MovePicker(board, lists[ply], ttMove);

    Move bestMove = EMPTY_MOVE;
    int moveCount = 0;
    const int32_t originalAlpha = alpha;
    PickedMove picked;
    while (picker.next(picked)) {
        const Move& move = picked.move;
        if (!inCheck) {
            // Captures the picker found losing are passed; the table move and the
            // under-promotions it did not weigh are weighed here.
            if (picked.category == MoveCategory::BAD_NOISY && !isPromotion(move)) continue;
            if (picked.category != MoveCategory::GOOD_NOISY && !seeAtLeast(board, move, 0)) continue;
            // A capture that cannot lift the score to alpha even with a margin is not tried.
            const Piece victim = board.squares[move.to];
            const int32_t gain = victim == EMPTY ? PIECE_VALUE[PAWN] : PIECE_VALUE[pieceType[victim]];
            if (!isPromotion(move) && standPat + gain + param::QsFutilityMargin <= alpha) continue;
        }
        MoveBackup backup;
        if (!makeMove(move, backup, ply)) continue;
        ++moveCount;
        const int32_t score = -quiescence(-beta, -alpha, ply + 1);
        undo(backup);
        if (stopped) return 0;
        if (score > bestScore) {
            bestScore = score;
            if (score > alpha) {
                bestMove = move;
                if (score >= beta) break;
                alpha = score;
            }
        }
    }
    if (inCheck && moveCount == 0) return -MATE_SCORE + ply;

    const Bound bound = bestScore >= beta ? BOUND_LOWER : (bestScore > originalAlpha ? BOUND_EXACT : BOUND_UPPER);
    state.table->store(board.key, encodeTableMove(bestMove), scoreToTable(bestScore, ply), standPat, 0, bound);
    return bestScore;
}

int32_t Worker::checkExtension(bool givesCheck, int32_t ply) const {
    return givesCheck && ply < param::CheckExtensionPlies * rootDepth ? 1 : 0;
}

int32_t Worker::search(int32_t alpha, int32_t beta, int32_t depth, int32_t ply, bool cutNode) {
    // The root is searchRoot's: every node here has a move before it (stack[ply - 1]).
    assert(ply > 0);
    if (depth <= 0) return quiescence(alpha, beta, ply);
    pvLength[ply] = 0;
    countNode();
    if (stopped) return 0;
    const bool pvNode = beta - alpha > 1;
    if (ply > selDepth) selDepth = ply;

    const PieceColor side = board.sideToMove;
    const bool inCheck = board.isAttacked(side, KING);
    if (int32_t ruled; endedByRule(ply, inCheck, ruled)) return ruled;

    // Neither side can do better than mate from here.
    alpha = std::max(alpha, -MATE_SCORE + ply);
    beta = std::min(beta, MATE_SCORE - ply - 1);
    if (alpha >= beta) return alpha;

    // A singular search leaves out the table move and must not be cut by the entry of the very
    // search it checks, nor overwrite it.
    const Move excluded = stack[ply].excluded;
    const bool excluding = !isNullMove(excluded);
    stack[ply].doubleExtensions = stack[ply - 1].doubleExtensions;

    TTHit hit;
    const bool ttHit = !excluding && state.table->probe(board.key, hit);
    const uint16_t ttMove = ttHit ? hit.move : 0;
    const int32_t ttScore = ttHit ? scoreFromTable(hit.score, ply) : NO_EVAL;
    if (!pvNode && ttHit && hit.depth >= depth && boundAllows(hit.bound, ttScore, alpha, beta)) {
        return ttScore;
    }

    int32_t staticEval = NO_EVAL;
    int32_t eval = NO_EVAL;
    if (excluding) {
        staticEval = stack[ply].staticEval;  // the node's own, set by the search that excludes
        eval = staticEval;
    } else if (!inCheck) {
        staticEval = ttHit && hit.eval != NO_EVAL ? hit.eval : staticEvaluation(ply);
        eval = staticEval;
        if (ttHit && ((hit.bound == BOUND_LOWER && ttScore > eval) || (hit.bound == BOUND_UPPER && ttScore < eval) ||
                      hit.bound == BOUND_EXACT)) {
            eval = ttScore;
        }
    }
    stack[ply].staticEval = staticEval;
    const bool improving = !inCheck && ply >= 2 && stack[ply - 2].staticEval != NO_EVAL &&
                           staticEval > stack[ply - 2].staticEval;
    stack[ply + 2].killers[0] = stack[ply + 2].killers[1] = EMPTY_MOVE;

    if (!pvNode && !inCheck && !excluding) {
        // Reverse futility: far enough above beta that a shallow search will not fall back.
        // Not against a mate: no evaluation shows that a mate found elsewhere fails here.
        if (depth <= param::RfpDepth && eval - param::RfpMargin * (depth - (improving ? 1 : 0)) >= beta &&
            eval < MATE_BOUND && beta > -MATE_BOUND) {
            return eval;
        }

        // Null move: passing still holds beta, so a real move would too. Never where zugzwang
        // is likely (only king and pawns), never twice in a row.
        if (depth >= param::NmpMinDepth && eval >= beta && staticEval >= beta && !isNullMove(stack[ply - 1].move) &&
            hasNonPawnMaterial(board, side) && beta > -MATE_BOUND) {
            const int32_t r = param::NmpBase + depth / param::NmpDepthDivisor +
                              std::min<int32_t>((eval - beta) / param::NmpEvalDivisor, param::NmpEvalMax);
            MoveBackup backup;
            board.doNullMove(backup);
            accumulators.pushNull(ply + 1);
            stack[ply].move = EMPTY_MOVE;
            stack[ply].movedPiece = EMPTY;
            pushKey();
            nullBarrier[ply + 1] = keyTop - 1;
            const int32_t score = -search(-beta, -beta + 1, depth - r, ply + 1, !cutNode);
            board.undoNullMove(backup);
            popKey();
            if (stopped) return 0;
            if (score >= beta) return score >= MATE_BOUND ? beta : score;
        }
    }

    // Without a table move here, a shallower search costs less than a badly ordered deep one.
    if (depth >= param::IirMinDepth && ttMove == 0 && (pvNode || cutNode) && !excluding) --depth;

    // Singular extension: when every other move fails well below the table move's score, the
    // table move alone holds the node and is searched a ply deeper (two when the others fall far
    // short). When even without it the node holds beta, several moves refute the line and the
    // node is cut here; when only the table move's own score reached beta, it is searched a ply
    // shallower.
    int32_t singularExtension = 0;
    Move tableMove;
    if (!excluding && depth >= param::SeMinDepth && ttMove != 0 && ply < 2 * rootDepth &&
        hit.depth >= depth - param::SeTtDepthMargin && (hit.bound == BOUND_LOWER || hit.bound == BOUND_EXACT) &&
        !isMateScore(ttScore) && decodeTableMove(board, ttMove, tableMove)) {
        const int32_t singularBeta = ttScore - param::SeMarginPerDepth * depth;
        stack[ply].excluded = tableMove;
        const int32_t score = search(singularBeta - 1, singularBeta, (depth - 1) / 2, ply, cutNode);
        stack[ply].excluded = EMPTY_MOVE;
        if (stopped) return 0;
        if (score < singularBeta) {
            singularExtension = 1;
            if (!pvNode && score < singularBeta - param::SeDoubleMargin &&
                stack[ply - 1].doubleExtensions < param::SeDoubleMax) {
                singularExtension = 2;
            }
        } else if (singularBeta >= beta) {
            return singularBeta;
        } else if (ttScore >= beta) {
            singularExtension = -1;
        }
    }

    const Move counter = stack[ply - 1].movedPiece != EMPTY
                             ? history.counter[stack[ply - 1].movedPiece][stack[ply - 1].move.to]
                             : EMPTY_MOVE;
    const ContinuationTable* followUp1 = followUpTable(ply, 1);
    const ContinuationTable* followUp2 = followUpTable(ply, 2);
    const CheckSquares checkInfo = checkSquares(board);
    MovePicker picker(board, lists[ply], ttMove, stack[ply].killers[0], stack[ply].killers[1], counter, history, followUp1,
                      followUp2);

    const int32_t originalAlpha = alpha;
    int32_t bestScore = -INFINITE_SCORE;
    Move bestMove = EMPTY_MOVE;
    int moveCount = 0;
    Move quietsTried[MAX_QUIETS_TRIED];
    int quietCount = 0;
    bool skipQuiets = false;

    PickedMove picked;
    while (picker.next(picked)) {
        const Move& move = picked.move;
        if (excluding && move.sameMove(excluded)) continue;
        const bool capture = isCapture(board, move);
        const bool quiet = !capture && !isPromotion(move);

        const bool checks = givesCheck(board, checkInfo, move);

        if (bestScore > -MATE_BOUND && hasNonPawnMaterial(board, side)) {
            const int32_t lmrDepth = std::max(0, depth - 1 - REDUCTIONS.at(depth, static_cast<size_t>(moveCount + 1)));
            // Late quiet moves of a shallow node are almost never better than those before.
            if (!skipQuiets && depth <= param::LmpDepth &&
                moveCount >= (param::LmpBase + depth * depth) / (improving ? 1 : 2)) {
                skipQuiets = true;
                picker.stopOrderingQuiets();
            }
            if (quiet && !checks) {
                if (skipQuiets) continue;
                // History: a quiet move that has failed again and again here is not worth a look.
                if (picked.category == MoveCategory::QUIET && depth <= param::HistoryPruneDepth &&
                    picked.history < -param::HistoryPruneMargin * depth) {
                    continue;
                }
                // Futility: a quiet move far below alpha at low depth will not reach it.
                if (!inCheck && lmrDepth <= param::FutilityDepth &&
                    staticEval + param::FutilityBase + param::FutilityPerDepth * lmrDepth <= alpha) {
                    continue;
                }
                if (lmrDepth <= param::SeeQuietDepth && !seeAtLeast(board, move, -param::SeeQuietMargin * lmrDepth * lmrDepth)) {
                    continue;
                }
            } else if (depth <= param::SeeNoisyDepth && !seeAtLeast(board, move, -param::SeeNoisyMargin * depth)) {
                continue;
            }
        }

        MoveBackup backup;
        if (!makeMove(move, backup, ply)) continue;
        ++moveCount;
        const bool givesCheck = checks;
        const int32_t extension = picked.category == MoveCategory::TABLE && singularExtension != 0
                                      ? singularExtension
                                      : checkExtension(givesCheck, ply);
        stack[ply].doubleExtensions = stack[ply - 1].doubleExtensions + (extension >= 2 ? 1 : 0);
        const int32_t newDepth = depth - 1 + extension;
        int32_t score;
        if (moveCount == 1) {
            score = -search(-beta, -alpha, newDepth, ply + 1, !pvNode && !cutNode);
        } else {
            int32_t r = 0;
            if (depth >= param::LmrMinDepth && (quiet || picked.category == MoveCategory::BAD_NOISY)) {
                r = REDUCTIONS.at(depth, static_cast<size_t>(moveCount));
                if (pvNode) --r;
                if (!improving) ++r;
                if (cutNode) ++r;
                if (givesCheck || inCheck) --r;
                if (quiet) {
                    if (picked.category == MoveCategory::QUIET) {
                        r -= picked.history / param::LmrHistoryDivisor;
                    } else {
                        --r;  // the table move, a killer or the counter move
                    }
                }
                r = std::clamp(r, 0, std::max(0, newDepth - 1));
            }
            score = -search(-alpha - 1, -alpha, newDepth - r, ply + 1, true);
            if (score > alpha && r > 0) score = -search(-alpha - 1, -alpha, newDepth, ply + 1, !cutNode);
            if (pvNode && score > alpha && score < beta) score = -search(-beta, -alpha, newDepth, ply + 1, false);
        }
        undo(backup);
        if (stopped) return 0;

        if (score > bestScore) {
            bestScore = score;
            if (score > alpha) {
                bestMove = move;
                if (pvNode) {
                    pv[ply][0] = move;
                    for (int32_t i = 0; i < pvLength[ply + 1]; ++i) pv[ply][i + 1] = pv[ply + 1][i];
                    pvLength[ply] = pvLength[ply + 1] + 1;
                }
                if (score >= beta) {
                    if (quiet) updateQuietStats(ply, move, depth, quietsTried, quietCount);
                    break;
                }
                alpha = score;
            }
        }
        if (quiet && quietCount < MAX_QUIETS_TRIED) quietsTried[quietCount++] = move;
    }

    // Left without the excluded move, a node with no other has nothing to hold beyond it.
    if (moveCount == 0) return excluding ? alpha : (inCheck ? -MATE_SCORE + ply : 0);

    if (excluding) return bestScore;
    const Bound bound = bestScore >= beta ? BOUND_LOWER : (bestScore > originalAlpha ? BOUND_EXACT : BOUND_UPPER);
    state.table->store(board.key, encodeTableMove(bestMove), scoreToTable(bestScore, ply), staticEval, depth, bound);
    return bestScore;
}

int32_t Worker::searchRoot(int32_t alpha, int32_t beta, int32_t depth, size_t pvIndex) {
    pvLength[0] = 0;
    int32_t bestScore = -INFINITE_SCORE;
    for (size_t i = pvIndex; i < rootMoves.size(); ++i) rootMoves[i].score = -INFINITE_SCORE;
    stack[0].staticEval = NO_EVAL;
    for (size_t i = pvIndex; i < rootMoves.size(); ++i) {
        RootMove& rm = rootMoves[i];
        if (conductor != nullptr) conductor->reportCurrentMove(depth, rm.move, i);
        const bool quiet = !isCapture(board, rm.move) && !isPromotion(rm.move);
        const bool checks = givesCheck(board, rm.move);
        MoveBackup backup;
        if (!makeMove(rm.move, backup, 0)) continue;
        selDepth = 0;
        const int32_t newDepth = depth - 1 + checkExtension(checks, 0);
        int32_t score;
        if (i == pvIndex) {
            score = -search(-beta, -alpha, newDepth, 1, false);
        } else {
            int32_t r = 0;
            if (depth >= param::LmrMinDepth && quiet && i >= pvIndex + param::RootLmrMinMove) {
                r = std::clamp(rootReduction(depth, i - pvIndex + 1), 0, std::max(0, newDepth - 1));
            }
            score = -search(-alpha - 1, -alpha, newDepth - r, 1, true);
            if (score > alpha && r > 0) score = -search(-alpha - 1, -alpha, newDepth, 1, true);
            if (score > alpha && score < beta) score = -search(-beta, -alpha, newDepth, 1, false);
        }
        undo(backup);
        if (stopped) break;
        if (i == pvIndex || score > alpha) {
            rm.score = score;
            rm.selDepth = selDepth;
            rm.pv[0] = rm.move;
            rm.pvLength = 1;
            for (int32_t k = 0; k < pvLength[1] && k + 1 < MAX_PLY; ++k) rm.pv[rm.pvLength++] = pv[1][k];
        }
        if (score > bestScore) bestScore = score;
        if (score > alpha) {
            alpha = score;
            if (score >= beta) break;
        }
    }
    std::stable_sort(rootMoves.begin() + static_cast<std::ptrdiff_t>(pvIndex), rootMoves.end(),
                     [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    return bestScore;
}

void Worker::iterativeDeepening() {
    const int32_t maxDepth = state.limits.depth > 0 ? std::min(state.limits.depth, MAX_ITERATION_DEPTH) : MAX_ITERATION_DEPTH;
    if (rootMoves.empty()) return;
    if (conductor != nullptr) conductor->begin();

    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        // Helpers spread over the depths so that they do not all follow the main thread: every
        // other one searches a ply deeper.
        rootDepth = conductor != nullptr ? depth : std::min(maxDepth, depth + (id % 2));
        const int64_t iterationStart = conductor != nullptr ? conductor->elapsed() : 0;
        for (RootMove& rm : rootMoves) rm.previousScore = rm.score;
        const size_t lines = std::min<size_t>(static_cast<size_t>(state.multiPV), rootMoves.size());
        for (size_t pvIndex = 0; pvIndex < lines && !stopped; ++pvIndex) {
            int32_t delta = param::AspirationDelta;
            int32_t alpha = -INFINITE_SCORE;
            int32_t beta = INFINITE_SCORE;
            const int32_t prev = rootMoves[pvIndex].previousScore;
            if (depth >= param::AspirationMinDepth && prev != -INFINITE_SCORE && !isMateScore(prev)) {
                alpha = std::max(prev - delta, -INFINITE_SCORE);
                beta = std::min(prev + delta, INFINITE_SCORE);
            }
            while (true) {
                const int32_t score = searchRoot(alpha, beta, rootDepth, pvIndex);
                if (stopped) break;
                if (score <= alpha && alpha != -INFINITE_SCORE) {
                    if (conductor != nullptr) conductor->reportBound(*this, depth, pvIndex, alpha, beta);
                    beta = (alpha + beta) / 2;
                    alpha = std::max(score - delta, -INFINITE_SCORE);
                } else if (score >= beta && beta != INFINITE_SCORE) {
                    if (conductor != nullptr) conductor->reportBound(*this, depth, pvIndex, alpha, beta);
                    beta = std::min(score + delta, INFINITE_SCORE);
                } else {
                    break;
                }
                delta += delta / 2 + param::AspirationGrowth;
                if (delta > param::AspirationWiden) {
                    alpha = -INFINITE_SCORE;
                    beta = INFINITE_SCORE;
                }
            }
            std::stable_sort(rootMoves.begin(), rootMoves.begin() + static_cast<std::ptrdiff_t>(pvIndex + 1),
                             [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
        }
        if (stopped) break;
        completedDepth = rootDepth;
        if (conductor != nullptr && conductor->iterationEnds(*this, depth, lines, iterationStart)) break;
    }
    if (conductor != nullptr) conductor->endSearch();
}

}  // namespace next
