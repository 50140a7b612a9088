#include "tarnwick/agent/search_agent.h"
#include "tarnwick/ordering/move_ordering.h"
#include "tarnwick/search/simple_pv_search.h"
#include "common/output.h"
#include "common/string_util.h"

namespace {

constexpr int32_t MATE = 20000;
constexpr int32_t MATE_DISTANCE_LIMIT = 19999;
constexpr int32_t MAX_SEARCH_PLY = 29;
constexpr int32_t FIFTY_MOVE_LIMIT = 99;
constexpr int32_t MATERIAL_DRAW_MEN = 3;
constexpr int32_t NULL_MOVE_DEPTH = 4;
constexpr int32_t IID_DEPTH = 3;
constexpr int32_t LMR_DEPTH = 3;
constexpr int32_t LMR_QUIET_MOVES = 3;
constexpr int32_t CURRMOVE_DELAY_MS = 1500;

bool isQuietType(int32_t type) {
    return type == NON_CAPTURE || type == KILLER1 || type == KILLER2;
}

// A move that checkmates ends the game even when it is the one that reaches the fifty-move
// limit: such a node is a mate, not a draw. Only nodes past the limit pay for the test.
bool isMateAtFiftyMoves(Board& position) {
    return position.halfMoveClock > FIFTY_MOVE_LIMIT && position.isAttacked(position.sideToMove, KING) &&
           !position.hasLegalMove();
}

}  // namespace

bool SimplePVSearch::isDrawBelowRoot(const Board& position, int32_t ply) const {
    if (ply == 0) return false;
    // Repetition: two earlier entries equal to the current one. Keys from before the last
    // capture or pawn move (or a change of castling rights) can never equal the current key,
    // so only the reversible stretch is compared: the half-move clock, widened by the null
    // moves the line may hold (at most one per ply), bounds it.
    const int32_t n = position.moveCounter;
    if (n > 1 && n < KEY_HISTORY_SIZE) {
        const uint64_t current = position.keyHistory[n];
        int32_t first = n - position.halfMoveClock - ply - 1;
        if (first < 1) first = 1;
        int32_t equal = 0;
        for (int32_t i = first; i < n; ++i) {
            if (position.keyHistory[i] == current && ++equal >= 2) return true;
        }
    }
    // Material: no pawns, at most three men, both kings, and a minor piece.
    const Bitboard pawns = position.pieces[WHITE_PAWN] | position.pieces[BLACK_PAWN];
    if (pawns == 0 && bitCount(position.occupancy()) <= MATERIAL_DRAW_MEN && position.pieces[WHITE_KING] != 0 &&
        position.pieces[BLACK_KING] != 0 &&
        (position.pieces[WHITE_KNIGHT] | position.pieces[BLACK_KNIGHT] | position.pieces[WHITE_BISHOP] |
         position.pieces[BLACK_BISHOP]) != 0) {
        return true;
    }
    return position.halfMoveClock > FIFTY_MOVE_LIMIT;
}

void SimplePVSearch::updateKillersAndHistory(const Board& position, const Move& move, int32_t depth, int32_t ply) {
    if (!move.sameMove(killerMoves[ply][0])) {
        killerMoves[ply][1] = killerMoves[ply][0];
        killerMoves[ply][0] = move;
    }
    historyTable[pieceType[position.squares[move.from]]][move.to] += depth;
}

int32_t SimplePVSearch::pvSearch(Board& position, int32_t alpha, int32_t beta, int32_t depth, int32_t ply,
                                 PvLine& line, bool allowNull, bool allowIid) {
    if (MATE_DISTANCE_LIMIT - ply < alpha) return alpha;
    if (isDrawBelowRoot(position, ply) && !isMateAtFiftyMoves(position)) return 0;

    PvLine localLine;
    localLine.empty();

    if (depth <= 0) {
        const int32_t v = quiescence(position, alpha, beta, quiescencePlies, localLine);
        agent->hashPut(position, v, depth, ply, MATE, LOWER_BOUND, NULL_LINE_MOVE);
        return v;
    }

    ++nodes;

    Move hashMove = NULL_LINE_MOVE;
    if (ply > 0 && agent->table() != nullptr) {
        SearchAgent::HashData data;
        if (agent->hashGet(position, data)) {
            int32_t v = data.value;
            if (v > MATE_DISTANCE_LIMIT) {
                v -= ply;
            } else if (v <= -MATE) {
                v += ply;
            }
            if (depth <= data.depth) {
                if ((data.flag == UPPER_BOUND && v <= alpha) || (data.flag == LOWER_BOUND && v >= beta) ||
                    data.flag == EXACT) {
                    return v;
                }
                hashMove.from = data.move.from;
                hashMove.to = data.move.to;
                hashMove.promotionPiece = data.move.promotionPiece;
            }
        }
    }

    if (alpha >= beta) return alpha;

    if (ply > MAX_SEARCH_PLY) {
        line.count = 0;
        return boundedStaticScore(evaluator.evaluate(position));
    }

    const PieceColor side = position.sideToMove;
    const bool inCheck = position.isAttacked(side, KING);
    MoveBackup backup;
    if (inCheck) {
        ++depth;
    } else if (beta <= MATE_DISTANCE_LIMIT && allowNull && ply > 0) {
        const Bitboard pawnsAndKings = position.pieces[WHITE_PAWN] | position.pieces[BLACK_PAWN] |
                                       position.pieces[WHITE_KING] | position.pieces[BLACK_KING];
        if (pawnsAndKings != position.occupancy()) {
            position.doNullMove(backup);
            agent->prefetch(position.getKey());
            const int32_t r =
                pvSearch(position, -beta, -beta + 1, depth - NULL_MOVE_DEPTH, ply + 1, localLine, false, true);
            position.undoNullMove(backup);
            if (shouldStop(searching())) return 0;
            if (-r >= beta) {
                agent->hashPut(position, -r, depth, ply, MATE, LOWER_BOUND, NULL_LINE_MOVE);
                return beta;
            }
        }
    }

    PvLine iidLine;
    iidLine.empty();
    if (allowIid && depth > 1 && hashMove.from == NO_SQUARE) {
        pvSearch(position, -beta, -alpha, depth - IID_DEPTH, ply + 1, iidLine, true, false);
    }
    const Move iidMove = iidLine.moves[0];

    MoveIterator moves;
    if (ply > 0) {
        position.generateCaptures(moves, side);
        position.generateNonCaptures(moves, side);
    } else {
        const MoveList& root = *rootMoves.list;
        for (uint64_t i = 0; i < root.size; ++i) moves.ownList.moves[i] = root.moves[i];
        moves.ownList.size = root.size;
    }
    moves.ownList.index = 0;
    scoreInteriorMoves(moves.ownList, position, evaluator, ply, iidMove, hashMove, killerMoves[ply][0],
                       killerMoves[ply][1], historyTable);
    // Every child of this node probes the table on entry, and the probe would wait on memory;
    // asked for all at once here, the slots arrive while the first moves are searched.
    if (depth >= 2) {
        const size_t count = listSize(moves.ownList);
        for (size_t i = 0; i < count; ++i) agent->prefetch(position.keyHintAfter(moves.ownList.moves[i]));
    }

    int32_t best = alpha;
    bool firstMove = true;
    int32_t legalMoves = 0;
    int32_t quietMoves = 0;
    while (Move* move = nextOrderedMove(moves.ownList)) {
        position.doMove(*move, backup);
        // Issued before the legality test, so the load overlaps it; an illegal move wastes one.
        agent->prefetch(position.getKey());
        // A child of depth 0 goes straight to the capture search, whose first step is the
        // evaluation of this position.
        if (depth == 1) evaluator.prefetch(position);
        if (position.kingAttackedAfter(side, backup, inCheck)) {
            position.undoMove(backup);
            continue;
        }
        ++legalMoves;
        if (ply == 0 && clockMs() > startTime + CURRMOVE_DELAY_MS) {
            Output::line("info currmove " + moveToString(*move) + " currmovenumber " + StringUtil::toStr(legalMoves));
        }

        int32_t reduction = 1;
        if (move->type == NON_CAPTURE) {
            const Piece moving = backup.movingPiece;
            const int32_t toRank = squareRank[move->to];
            const bool advancedPawn =
                (moving == WHITE_PAWN && toRank >= 5) || (moving == BLACK_PAWN && toRank <= 2);
            const bool castling = backup.whiteCastledKingSide || backup.whiteCastledQueenSide ||
                                  backup.blackCastledKingSide || backup.blackCastledQueenSide;
            if (ply > 0 && !inCheck && !castling && !advancedPawn && depth > LMR_DEPTH &&
                historyTable[pieceType[moving]][move->to] == 0 && quietMoves > LMR_QUIET_MOVES) {
                reduction = 2;
            }
            ++quietMoves;
        }

        int32_t v;
        if (firstMove) {
            v = -pvSearch(position, -beta, -best, depth - reduction, ply + 1, localLine, allowNull, allowIid);
        } else {
            v = -pvSearch(position, -best - 1, -best, depth - reduction, ply + 1, localLine, allowNull, allowIid);
            if (best < v && v < beta && !shouldStop(searching())) {
                v = -pvSearch(position, -beta, -best, depth - reduction, ply + 1, localLine, allowNull, allowIid);
            }
        }
        move->score = v;
        position.undoMove(backup);

        if (shouldStop(searching()) && ply > 0) return 0;

        if (v >= beta) {
            agent->hashPut(position, v, depth, ply, MATE, LOWER_BOUND, *move);
            if (isQuietType(move->type)) updateKillersAndHistory(position, *move, depth, ply);
            return beta;
        }
        if (v > best) {
            line.take(*move, localLine);
            best = v;
            firstMove = false;
        }
    }

    if (legalMoves == 0) return inCheck ? ply - MATE : 0;
    if (best > alpha && isQuietType(line.moves[0].type)) updateKillersAndHistory(position, line.moves[0], depth, ply);
    agent->hashPut(position, best, depth, ply, MATE, best > alpha ? EXACT : UPPER_BOUND, line.moves[0]);
    return best;
}
