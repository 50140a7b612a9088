// The first layer of the net for every ply of one search thread. A move only notes which men
// it moved; the sums are brought up to date from the nearest ply that has them when a position
// is evaluated, so the many positions that are never evaluated cost no update. Where a side's
// view of the board changes (its king moves to another bucket or across the mirror line, or a
// castling), that side's sums are made again from a cache of sums by view, which knows the men
// it last saw and applies only the difference.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board.h"
#include "next/nnue/network.h"

namespace next::nnue {

// The first layer's sums for the position as both sides see it (index = colour).
struct alignas(64) Accumulator {
    int16_t values[2][HIDDEN];
};

// Sets the sums of a position from nothing.
void refresh(const Network& net, const Board& board, Accumulator& out);
// The net's score of the position, from the side to move, computed from nothing.
int32_t evaluateFresh(const Network& net, const Board& board);

class AccumulatorStack {
public:
    static constexpr int SIZE = 136;

    // The root of a search; every later ply builds on it. The cache starts empty, so no sums
    // of an earlier net (even one at the same address) are ever reused.
    void reset(const Network& net, const Board& board);
    // The move that led from ply - 1 to this ply, read from the board after it was made.
    void pushMove(int ply, const Board& board, const MoveBackup& backup) {
        Entry& e = entries[ply];
        if (backup.castled()) {
            // Rare, and the rook's squares are the board's business: both sides start afresh.
            e.state[WHITE] = e.state[BLACK] = NEEDS_REFRESH;
            return;
        }
        e.state[WHITE] = e.state[BLACK] = PENDING;
        e.removed = 1;
        e.added = 1;
        e.remove[0] = {static_cast<uint8_t>(backup.movingPiece), static_cast<uint8_t>(backup.from)};
        e.add[0] = {static_cast<uint8_t>(board.squares[backup.to]), static_cast<uint8_t>(backup.to)};
        if (backup.hasCapture) {
            e.remove[1] = {static_cast<uint8_t>(backup.capturedPiece), static_cast<uint8_t>(backup.capturedSquare)};
            e.removed = 2;
        }
        // A king that changes its own side's view: that side's sums come from the cache.
        if (backup.movingPiece == WHITE_KING || backup.movingPiece == BLACK_KING) {
            const int side = backup.movingPiece == WHITE_KING ? WHITE : BLACK;
            if (slotOf[side][backup.from] != slotOf[side][backup.to]) e.state[side] = NEEDS_REFRESH;
        }
    }
    // A null move changes no man.
    void pushNull(int ply) {
        Entry& e = entries[ply];
        e.state[WHITE] = e.state[BLACK] = PENDING;
        e.removed = 0;
        e.added = 0;
    }
    // The score of the position at this ply (the board must be that position).
    int32_t evaluate(int ply, const Board& board);

    const Accumulator& at(int ply, const Board& board) {
        update(ply, board);
        return entries[ply].acc;
    }

private:
    enum State : uint8_t { COMPUTED, PENDING, NEEDS_REFRESH };
    struct Change {
        uint8_t piece;
        uint8_t square;
    };
    struct Entry {
        Accumulator acc;
        State state[2];
        uint8_t added;
        uint8_t removed;
        Change add[2];
        Change remove[2];
    };
    // One side's sums for one view, and the men they were made for.
    struct alignas(64) CacheEntry {
        int16_t values[HIDDEN];
        Bitboard pieces[12];
    };

    void update(int ply, const Board& board) {
        const Entry& e = entries[ply];
        if (e.state[WHITE] != COMPUTED || e.state[BLACK] != COMPUTED) catchUp(ply, board);
    }
    void catchUp(int ply, const Board& board);
    // One side's sums at ply p from those at p - 1 and the men the move changed.
    void applyMove(int p, const View& view);
    void updateSide(int ply, PieceColor side, const Board& board);
    // The side's sums for this board, through the cache of its view.
    void refreshSide(PieceColor side, const Board& board, int16_t* out);

    const Network* network = nullptr;
    Entry entries[SIZE];
    // The view's slot for each square of the side's own king; kept here rather than read from
    // the net, because moves are noted even while the hand-written evaluation is in use.
    uint8_t slotOf[2][64] = {};
    // [side * VIEW_SLOTS + slot]; allocated with the stack, apart from the sums of the plies.
    const std::unique_ptr<CacheEntry[]> cache{new CacheEntry[2 * VIEW_SLOTS]};
};

}  // namespace next::nnue
