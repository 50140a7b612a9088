/*
 * Runs a stage machine over one move list: each call of next() resumes at the stored stage,
 * generates or scores when it must, and returns once it has a move. Captures are compacted at the
 * front, quiet moves are appended behind them, and under-promotions collect from the far end, so
 * one array serves the whole node. The board must hold the node's position at each call, since
 * generation, exchange and scoring read it anew.
 */
#include "next/search/move_picker.h"

#include "board/tables.h"
#include "next/board/material.h"
#include "next/board/move_kind.h"
#include "next/board/see.h"

namespace next {

namespace {

// A capture the exchange found losing, waiting in the noisy part of the list for the last stage.
constexpr int32_t LOSING_MARK = -1;

// Swaps the first highest-scored move of [from, end) to from and returns it: one step of the
// selection that both scored stages hand out their moves by.
inline Move bringBestForward(MoveList& list, uint64_t from, uint64_t end) {
    // Without a branch: which move is higher is a coin toss the processor mispredicts.
    uint64_t best = from;
    int32_t bestScore = list.moves[from].score;
    for (uint64_t i = from + 1; i < end; ++i) {
        const int32_t score = list.moves[i].score;
        const bool higher = score > bestScore;
        best = higher ? i : best;
        bestScore = higher ? score : bestScore;
    }
    const Move m = list.moves[best];
    list.moves[best] = list.moves[from];
    list.moves[from] = m;
    return m;
}

// The victim's value counts eightfold and the mover's piece type is subtracted, so the type mainly
// orders captures of equal victims. An empty target means en passant, or the quiet queen promotion
// from generateNoisy, which thus ranks as if it took a pawn.
inline int32_t captureOrder(const Board& board, const Move& m) {
    const Piece victim = board.squares[m.to];
    const int32_t victimValue = victim == EMPTY ? PIECE_VALUE[PAWN] : PIECE_VALUE[pieceType[victim]];
    const int32_t promo = m.promotionPiece != EMPTY ? PIECE_VALUE[pieceType[m.promotionPiece]] : 0;
    return (victimValue + promo) * 8 - pieceType[board.squares[m.from]];
}

inline bool isUnderPromotion(const Move& m) {
    return m.promotionPiece != EMPTY && pieceType[m.promotionPiece] != QUEEN;
}

}  // namespace

MovePicker::MovePicker(const Board& b, MoveList& moves, uint16_t ttMove, const Move& killer1, const Move& killer2,
                       const Move& counterMove, const HistoryTables& tables, const ContinuationTable* follow1,
                       const ContinuationTable* follow2)
    : board(b),
      list(moves),
      history(&tables),
      followUp1(follow1),
      followUp2(follow2),
      tableMove(EMPTY_MOVE),
      killers{killer1, killer2},
      counter(counterMove),
      ttPacked(ttMove),
      quiets(true) {}

// The null history is never read: with quiets false, next() goes from the good captures straight
// to the losing ones and skips the scoring stage.
MovePicker::MovePicker(const Board& b, MoveList& moves, uint16_t ttMove)
    : board(b),
      list(moves),
      history(nullptr),
      followUp1(nullptr),
      followUp2(nullptr),
      tableMove(EMPTY_MOVE),
      killers{EMPTY_MOVE, EMPTY_MOVE},
      counter(EMPTY_MOVE),
      ttPacked(ttMove),
      quiets(false) {}

void MovePicker::generateNoisy() {
    list.size = 0;
    list.index = 0;
    board.generateCaptures(list, board.sideToMove);
    // Compacts in place: kept never passes i, so no unread move is overwritten. Of three captures
    // with the table move second, the third goes to index 1 and kept ends at 2.
    uint64_t kept = 0;
    for (uint64_t i = 0; i < list.size; ++i) {
        const Move m = list.moves[i];
        if (isTableMove(m)) continue;
        if (isUnderPromotion(m)) {
            setAside(m);
            continue;
        }
        list.moves[kept] = m;
        list.moves[kept].score = captureOrder(board, m);
        ++kept;
    }
    if (quiets) {
        // A queen promotion without capture is ordered with the captures; the quiet stage then
        // passes it over.
        const PieceColor side = board.sideToMove;
        // One rank is eight squares: a white pawn on 52 promotes on 60, a black one on 12 promotes
        // on 4.
        const int32_t forward = side == WHITE ? 8 : -8;
        const Bitboard seventh = side == WHITE ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
        for (Bitboard pawns = board.pieces[makePiece[side][PAWN]] & seventh; pawns; pawns &= pawns - 1) {
            const Square from = bitScanForward(pawns);
            if (board.squares[from + forward] != EMPTY) continue;
            const Move m{from, from + forward, makePiece[side][QUEEN], NO_SCORE, PROMOTION};
            if (isTableMove(m)) continue;
            list.moves[kept] = m;
            list.moves[kept].score = captureOrder(board, m);
            ++kept;
        }
    }
    noisyEnd = kept;
    list.size = kept;
    current = 0;
}

void MovePicker::generateQuiet() {
    // Truncating to noisyEnd makes the generator append behind the captures, whose losing ones a
    // later stage still needs.
    list.size = noisyEnd;
    board.generateNonCaptures(list, board.sideToMove);
    uint64_t kept = noisyEnd;
    for (uint64_t i = noisyEnd; i < list.size; ++i) {
        const Move m = list.moves[i];
        if (isTableMove(m)) continue;
        if (m.promotionPiece != EMPTY) {
            if (isUnderPromotion(m)) setAside(m);  // queen promotions came with the captures
            continue;
        }
        list.moves[kept++] = m;
    }
    quietEnd = kept;
    list.size = kept;
    current = noisyEnd;
}

// Searches only the quiet moves not yet handed out and swaps a hit to the cursor, so a counter
// move equal to a killer is not found twice. A wanted move that was not generated in this position
// yields false, and the picker goes on.
bool MovePicker::takeQuiet(const Move& wanted, PickedMove& out, MoveCategory category) {
    if (isNullMove(wanted)) return false;
    for (uint64_t i = current; i < quietEnd; ++i) {
        if (list.moves[i].sameMove(wanted)) {
            const Move found = list.moves[i];
            list.moves[i] = list.moves[current];
            list.moves[current++] = found;
            out = PickedMove{found, category, 0};
            return true;
        }
    }
    return false;
}

bool MovePicker::next(PickedMove& out) {
    while (true) {
        switch (stage) {
            case STAGE_TABLE:
                // The stage advances before the test, so a rejected table move is not tried again.
                // tableMoveValid then stays false, isTableMove matches nothing, and the move, if
                // generated, comes in its ordinary stage.
                stage = STAGE_GENERATE_NOISY;
                if (ttPacked != 0 && decodeTableMove(board, ttPacked, tableMove) &&
                    (quiets || isCapture(board, tableMove))) {
                    tableMoveValid = true;
                    out = PickedMove{tableMove, MoveCategory::TABLE, 0};
                    return true;
                }
                break;
            case STAGE_GENERATE_NOISY:
                generateNoisy();
                stage = STAGE_GOOD_NOISY;
                break;
            case STAGE_GOOD_NOISY:
                while (current < noisyEnd) {
                    const Move m = bringBestForward(list, current, noisyEnd);
                    // Threshold 0 keeps even exchanges among the good captures.
                    if (seeAtLeast(board, m, 0)) {
                        ++current;
                        out = PickedMove{m, MoveCategory::GOOD_NOISY, 0};
                        return true;
                    }
                    // The mark replaces the order score but the move stays where selection put it,
                    // so losing captures later come out in the same victim order. captureOrder
                    // must not itself yield this value.
                    list.moves[current++].score = LOSING_MARK;
                }
                stage = quiets ? STAGE_GENERATE_QUIET : STAGE_BAD_NOISY;
                break;
            case STAGE_GENERATE_QUIET:
                generateQuiet();
                stage = STAGE_KILLER1;
                break;
            case STAGE_KILLER1:
                stage = STAGE_KILLER2;
                if (takeQuiet(killers[0], out, MoveCategory::KILLER)) return true;
                break;
            case STAGE_KILLER2:
                stage = STAGE_COUNTER;
                if (takeQuiet(killers[1], out, MoveCategory::KILLER)) return true;
                break;
            case STAGE_COUNTER:
                stage = STAGE_SCORE_QUIET;
                if (takeQuiet(counter, out, MoveCategory::COUNTER)) return true;
                break;
            case STAGE_SCORE_QUIET: {
                const PieceColor side = board.sideToMove;
                // Starts past the killers and counter already taken. A move with 500 in the quiet
                // table and -120 and 30 in the follow-up tables scores 410; a null follow-up table
                // adds nothing.
                for (uint64_t i = current; i < quietEnd; ++i) {
                    Move& m = list.moves[i];
                    const Piece piece = board.squares[m.from];
                    m.score = history->quiet[side][m.from][m.to];
                    if (followUp1 != nullptr) m.score += (*followUp1)[piece][m.to];
                    if (followUp2 != nullptr) m.score += (*followUp2)[piece][m.to];
                }
                stage = STAGE_QUIET;
                break;
            }
            case STAGE_QUIET:
                if (current < quietEnd) {
                    const Move m = orderQuiets ? bringBestForward(list, current, quietEnd) : list.moves[current];
                    ++current;
                    out = PickedMove{m, MoveCategory::QUIET, m.score};
                    return true;
                }
                stage = STAGE_BAD_NOISY;
                break;
            case STAGE_BAD_NOISY:
                while (badScan < noisyEnd) {
                    const Move& m = list.moves[badScan++];
                    if (m.score == LOSING_MARK) {
                        out = PickedMove{m, MoveCategory::BAD_NOISY, 0};
                        return true;
                    }
                }
                stage = STAGE_UNDER_PROMOTIONS;
                // badScan now becomes a downward cursor over the far end. With three moves set
                // aside in 1024 entries, asideBegin is 1021 and they come from 1023, 1022 and
                // 1021, in the order they were set aside.
                badScan = MOVE_LIST_CAPACITY;
                break;
            case STAGE_UNDER_PROMOTIONS:
                if (badScan > asideBegin) {
                    out = PickedMove{list.moves[--badScan], MoveCategory::BAD_NOISY, 0};
                    return true;
                }
                stage = STAGE_DONE;
                break;
            case STAGE_DONE:
                return false;
        }
    }
}

}  // namespace next
