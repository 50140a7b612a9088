#include "next/search/worker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/output.h"
#include "next/board/attacks.h"
#include "next/eval/wdl.h"
#include "next/search/move_picker.h"
#include "next/search/params.h"

namespace next {

namespace {

// Progress lines: the move being searched once a search has run this long, and each failed
// aspiration window once it has run that long.
constexpr int64_t CURRMOVE_AFTER_MS = 1000;
constexpr int64_t BOUND_LINES_AFTER_MS = 2000;

// Late-move reductions by depth and move number: grows with the logarithm of both.
struct ReductionTable {
    int8_t value[64][64];
    ReductionTable() { fill(); }
    void fill() {
        const double base = param::LmrBase / 100.0;
        const double divisor = param::LmrDivisor / 100.0;
        for (int d = 0; d < 64; ++d) {
            for (int m = 0; m < 64; ++m) {
                value[d][m] = (d == 0 || m == 0)
                                  ? 0
                                  : static_cast<int8_t>(base + std::log(double(d)) * std::log(double(m)) / divisor);
            }
        }
    }
};
ReductionTable REDUCTIONS;

inline int32_t scoreToTable(int32_t score, int32_t ply) {
    if (score >= MATE_BOUND) return score + ply;
    if (score <= -MATE_BOUND) return score - ply;
    return score;
}

inline int32_t scoreFromTable(int32_t score, int32_t ply) {
    if (score >= MATE_BOUND) return score - ply;
    if (score <= -MATE_BOUND) return score + ply;
    return score;
}

inline bool boundAllows(Bound bound, int32_t score, int32_t alpha, int32_t beta) {
    return bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) || (bound == BOUND_UPPER && score <= alpha);
}

std::string scoreText(int32_t score) {
    std::string text;
    if (score >= MATE_BOUND) {
        text = "mate ";
        text += std::to_string((MATE_SCORE - score + 1) / 2);
    } else if (score <= -MATE_BOUND) {
        text = "mate ";
        text += std::to_string(-(MATE_SCORE + score) / 2);
    } else {
        text = "cp ";
        text += std::to_string(score);
    }
    return text;
}

}  // namespace

void refreshSearchTables() {
    REDUCTIONS.fill();
}

uint64_t SearchState::totalNodes() const {
    uint64_t sum = 0;
    for (const Worker* w : workers) sum += w->nodes.load(std::memory_order_relaxed);
    return sum;
}

Worker::Worker(int threadId, SearchState& shared)
    : id(threadId), state(shared), lists(new MoveList[MAX_PLY + 2]) {
    history.clear();
}

void Worker::clearHistory() {
    history.clear();
}

int32_t Worker::bestScore() const {
    if (rootMoves.empty()) return 0;
    const RootMove& rm = rootMoves[0];
    if (rm.score != -INFINITE_SCORE) return rm.score;
    if (rm.previousScore != -INFINITE_SCORE) return rm.previousScore;
    // A re-search stopped before it scored its first move, which the iteration before (where
    // it had not raised alpha) left unscored: the best score of that iteration stands for it.
    int32_t best = -INFINITE_SCORE;
    for (const RootMove& m : rootMoves) best = std::max(best, m.previousScore);
    return best != -INFINITE_SCORE ? best : 0;
}

void Worker::reportBestLine() {
    if (completedDepth > 0) reportIteration(completedDepth, 1, -INFINITE_SCORE, INFINITE_SCORE);
}

void Worker::prepare(const Board& root, const std::vector<uint64_t>& gameKeys, const std::vector<Move>& rootMoveList) {
    board = root;
    net = nnue::enabled() ? nnue::active() : nullptr;
    if (net != nullptr) accumulators.reset(*net, board);
    keys.assign(gameKeys.size() + MAX_PLY + 8, 0);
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
    }
    nullBarrier[0] = 0;
}

void Worker::countNode() {
    ++localNodes;
    nodes.store(localNodes, std::memory_order_relaxed);
    if ((localNodes & 255) == 0) checkLimits();
}

void Worker::checkLimits() {
    if (state.stop.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
    }
    // The first iteration always ends, so even a search without time has a searched move.
    if (completedDepth < 1 && id == 0) return;
    if (state.limits.nodes > 0 && state.totalNodes() >= state.limits.nodes) {
        state.stop.store(true, std::memory_order_relaxed);
        stopped = true;
    }
    if (id == 0 && !state.pondering.load(std::memory_order_relaxed) && state.time.hardLimitReached()) {
        state.stop.store(true, std::memory_order_relaxed);
        stopped = true;
    }
}

bool Worker::isRepetition(int32_t ply) const {
    const int32_t current = keyTop - 1;
    const int32_t oldest = std::max(nullBarrier[ply], current - board.halfMoveClock);
    for (int32_t i = current - 2; i >= oldest; i -= 2) {
        if (keys[i] == board.key) return true;
    }
    return false;
}

bool Worker::makeMove(const Move& m, MoveBackup& backup, int32_t ply) {
    const PieceColor side = board.sideToMove;
    board.doMove(m, backup);
    if (board.isAttacked(side, KING)) {
        board.undoMove(backup);
        return false;
    }
    state.table->prefetch(board.key);
    accumulators.pushMove(ply + 1, board, backup);
    stack[ply].move = m;
    stack[ply].movedPiece = board.squares[m.to];
    pushKey();
    nullBarrier[ply + 1] = nullBarrier[ply];
    return true;
}

void Worker::undo(const MoveBackup& backup) {
    board.undoMove(backup);
    popKey();
}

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
    if (ply > 0 && stack[ply - 1].movedPiece != EMPTY) {
        history.counter[stack[ply - 1].movedPiece][stack[ply - 1].move.to] = best;
    }
}

bool Worker::endedByRule(int32_t ply, bool inCheck, int32_t& score) {
    if (isInsufficientMaterial(board) || isRepetition(ply)) {
        score = 0;
        return true;
    }
    // A mate given on the move that reaches the hundredth half move still wins.
    if (board.halfMoveClock >= 100) {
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
    state.table->store(board.key, packMove(bestMove), scoreToTable(bestScore, ply), standPat, 0, bound);
    return bestScore;
}

int32_t Worker::search(int32_t alpha, int32_t beta, int32_t depth, int32_t ply, bool cutNode) {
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

    TTHit hit;
    const bool ttHit = state.table->probe(board.key, hit);
    const uint16_t ttMove = ttHit ? hit.move : 0;
    const int32_t ttScore = ttHit ? scoreFromTable(hit.score, ply) : NO_EVAL;
    if (!pvNode && ttHit && hit.depth >= depth && boundAllows(hit.bound, ttScore, alpha, beta)) {
        return ttScore;
    }

    int32_t staticEval = NO_EVAL;
    int32_t eval = NO_EVAL;
    if (!inCheck) {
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

    if (!pvNode && !inCheck) {
        // Reverse futility: far enough above beta that a shallow search will not fall back.
        if (depth <= param::RfpDepth && eval - param::RfpMargin * (depth - (improving ? 1 : 0)) >= beta &&
            eval < MATE_BOUND) {
            return eval;
        }

        // Null move: passing still holds beta, so a real move would too. Never where zugzwang
        // is likely (only king and pawns), never twice in a row.
        if (depth >= param::NmpMinDepth && ply > 0 && eval >= beta && staticEval >= beta && !isNullMove(stack[ply - 1].move) &&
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
    if (depth >= param::IirMinDepth && ttMove == 0 && (pvNode || cutNode)) --depth;

    const Move counter = ply > 0 && stack[ply - 1].movedPiece != EMPTY
                             ? history.counter[stack[ply - 1].movedPiece][stack[ply - 1].move.to]
                             : EMPTY_MOVE;
    const ContinuationTable* followUp1 = followUpTable(ply, 1);
    const ContinuationTable* followUp2 = followUpTable(ply, 2);
    MovePicker picker(board, lists[ply], ttMove, stack[ply].killers[0], stack[ply].killers[1], counter, history, followUp1,
                      followUp2);

    const int32_t originalAlpha = alpha;
    int32_t bestScore = -INFINITE_SCORE;
    Move bestMove = EMPTY_MOVE;
    int moveCount = 0;
    Move quietsTried[64];
    int quietCount = 0;
    bool skipQuiets = false;

    PickedMove picked;
    while (picker.next(picked)) {
        const Move& move = picked.move;
        const bool capture = isCapture(board, move);
        const bool quiet = !capture && !isPromotion(move);

        const bool checks = givesCheck(board, move);

        if (ply > 0 && bestScore > -MATE_BOUND && hasNonPawnMaterial(board, side)) {
            const int32_t lmrDepth =
                std::max(0, depth - 1 - REDUCTIONS.value[std::min(depth, 63)][std::min(moveCount + 1, 63)]);
            // Late quiet moves of a shallow node are almost never better than those before.
            if (depth <= param::LmpDepth && moveCount >= (param::LmpBase + depth * depth) / (improving ? 1 : 2)) {
                skipQuiets = true;
            }
            if (quiet && !checks) {
                if (skipQuiets) continue;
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

        const int32_t extension = givesCheck && ply < param::CheckExtensionPlies * rootDepth ? 1 : 0;
        const int32_t newDepth = depth - 1 + extension;
        int32_t score;
        if (moveCount == 1) {
            score = -search(-beta, -alpha, newDepth, ply + 1, !pvNode && !cutNode);
        } else {
            int32_t r = 0;
            if (depth >= param::LmrMinDepth && (quiet || picked.category == MoveCategory::BAD_NOISY)) {
                r = REDUCTIONS.value[std::min(depth, 63)][std::min(moveCount, 63)];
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
        if (quiet && quietCount < 64) quietsTried[quietCount++] = move;
    }

    if (moveCount == 0) return inCheck ? -MATE_SCORE + ply : 0;

    const Bound bound = bestScore >= beta ? BOUND_LOWER : (bestScore > originalAlpha ? BOUND_EXACT : BOUND_UPPER);
    state.table->store(board.key, packMove(bestMove), scoreToTable(bestScore, ply), staticEval, depth, bound);
    return bestScore;
}

int32_t Worker::searchRoot(int32_t alpha, int32_t beta, int32_t depth, size_t pvIndex) {
    pvLength[0] = 0;
    int32_t bestScore = -INFINITE_SCORE;
    const bool main = id == 0 && !state.silent;
    for (size_t i = pvIndex; i < rootMoves.size(); ++i) rootMoves[i].score = -INFINITE_SCORE;
    stack[0].staticEval = NO_EVAL;
    for (size_t i = pvIndex; i < rootMoves.size(); ++i) {
        RootMove& rm = rootMoves[i];
        if (main && state.time.elapsed() >= CURRMOVE_AFTER_MS) {
            Output::line("info depth " + std::to_string(depth) + " currmove " + moveToString(rm.move) +
                         " currmovenumber " + std::to_string(i + 1));
        }
        const bool quiet = !isCapture(board, rm.move) && !isPromotion(rm.move);
        MoveBackup backup;
        if (!makeMove(rm.move, backup, 0)) continue;
        selDepth = 0;
        const bool givesCheck = board.isAttacked(board.sideToMove, KING);
        const int32_t newDepth = depth - 1 + (givesCheck ? 1 : 0);
        int32_t score;
        if (i == pvIndex) {
            score = -search(-beta, -alpha, newDepth, 1, false);
        } else {
            int32_t r = 0;
            if (depth >= param::LmrMinDepth && quiet && i >= pvIndex + param::RootLmrMinMove) {
                r = std::clamp(REDUCTIONS.value[std::min(depth, 63)][std::min<size_t>(i - pvIndex + 1, 63)] - 1, 0,
                               std::max(0, newDepth - 1));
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

void Worker::reportIteration(int32_t depth, size_t pvIndex, int32_t alpha, int32_t beta) {
    const int64_t elapsed = state.time.elapsed();
    const uint64_t total = state.totalNodes();
    const uint64_t nps = elapsed > 0 ? total * 1000 / static_cast<uint64_t>(elapsed) : total * 1000;
    const int32_t hashfull = state.table->hashfull();
    const size_t lines = std::min<size_t>(static_cast<size_t>(state.multiPV), rootMoves.size());
    const bool boundLine = alpha != -INFINITE_SCORE || beta != INFINITE_SCORE;
    for (size_t k = 0; k < lines; ++k) {
        if (boundLine && k != pvIndex) continue;
        const RootMove& rm = rootMoves[k];
        // A line not yet searched at this depth shows what the previous depth found.
        const bool fresh = k <= pvIndex;
        const int32_t score = fresh && rm.score != -INFINITE_SCORE ? rm.score : rm.previousScore;
        if (score == -INFINITE_SCORE) continue;
        std::string text = "info depth " + std::to_string(fresh ? depth : std::max(1, depth - 1)) + " seldepth " +
                           std::to_string(std::max(rm.selDepth, 1)) + " multipv " + std::to_string(k + 1) +
                           " score " + scoreText(score);
        if (state.showWdl) text += eval::wdlText(score, board);
        if (boundLine) {
            if (score >= beta) text += " lowerbound";
            else if (score <= alpha) text += " upperbound";
        }
        text += " nodes " + std::to_string(total) + " nps " + std::to_string(nps) + " hashfull " +
                std::to_string(hashfull) + " time " + std::to_string(elapsed) + " pv";
        for (int32_t i = 0; i < rm.pvLength; ++i) {
            text += ' ';
            text += moveToString(rm.pv[i]);
        }
        Output::line(text);
    }
}

void Worker::iterativeDeepening() {
    const bool main = id == 0;
    const int32_t maxDepth = state.limits.depth > 0 ? std::min(state.limits.depth, MAX_PLY - 8) : MAX_PLY - 8;
    Move previousBest = EMPTY_MOVE;
    if (rootMoves.empty()) return;

    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        // Helpers spread over the depths so that they do not all follow the main thread.
        rootDepth = main ? depth : std::min(maxDepth, depth + (id & 1));
        const int64_t iterationStart = main ? state.time.elapsed() : 0;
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
                    if (main && !state.silent && state.time.elapsed() > BOUND_LINES_AFTER_MS) reportIteration(depth, pvIndex, alpha, beta);
                    beta = (alpha + beta) / 2;
                    alpha = std::max(score - delta, -INFINITE_SCORE);
                } else if (score >= beta && beta != INFINITE_SCORE) {
                    if (main && !state.silent && state.time.elapsed() > BOUND_LINES_AFTER_MS) reportIteration(depth, pvIndex, alpha, beta);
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
        if (!main) continue;

        if (!state.silent) reportIteration(depth, lines, -INFINITE_SCORE, INFINITE_SCORE);

        const int32_t bestScore = rootMoves[0].score;
        if (state.limits.softNodes > 0 && state.totalNodes() >= state.limits.softNodes) break;
        if (state.limits.mate > 0 && bestScore >= MATE_BOUND &&
            (MATE_SCORE - bestScore + 1) / 2 <= state.limits.mate) {
            break;
        }
        const bool bestMoveChanged = !rootMoves[0].move.sameMove(previousBest);
        previousBest = rootMoves[0].move;
        const int64_t iterationMs = state.time.elapsed() - iterationStart;
        const bool enough = state.time.stopAfterIteration(depth, bestMoveChanged, bestScore, iterationMs);
        if (enough && !state.pondering.load(std::memory_order_relaxed)) break;
        // A single legal move needs no deep search under a clock.
        if (rootMoves.size() == 1 && state.time.timed() && depth >= 4 && !state.pondering.load()) break;
    }
    // Helpers stop when the main thread ends its search.
    if (main) state.stop.store(true, std::memory_order_relaxed);
}

}  // namespace next
