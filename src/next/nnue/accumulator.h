// The first layer of the net for every ply of one search thread. A move only notes which men
// it moved; the sums are brought up to date from the nearest ply that has them when a position
// is evaluated, so the many positions that are never evaluated cost no update.
#pragma once

#include <cstdint>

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

    // The root of a search; every later ply builds on it.
    void reset(const Network& net, const Board& board) {
        network = &net;
        entries[0].state = COMPUTED;
        refresh(net, board, entries[0].acc);
    }
    // The move that led from ply - 1 to this ply, read from the board after it was made.
    void pushMove(int ply, const Board& board, const MoveBackup& backup) {
        Entry& e = entries[ply];
        if (backup.castled()) {
            // Rare, and the rook's squares are the board's business: start afresh here.
            e.state = NEEDS_REFRESH;
            return;
        }
        e.state = PENDING;
        e.removed = 1;
        e.added = 1;
        e.remove[0] = {static_cast<uint8_t>(backup.movingPiece), static_cast<uint8_t>(backup.from)};
        e.add[0] = {static_cast<uint8_t>(board.squares[backup.to]), static_cast<uint8_t>(backup.to)};
        if (backup.hasCapture) {
            e.remove[1] = {static_cast<uint8_t>(backup.capturedPiece), static_cast<uint8_t>(backup.capturedSquare)};
            e.removed = 2;
        }
    }
    // A null move changes no man.
    void pushNull(int ply) {
        Entry& e = entries[ply];
        e.state = PENDING;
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
        State state;
        uint8_t added;
        uint8_t removed;
        Change add[2];
        Change remove[2];
    };

    void update(int ply, const Board& board);

    const Network* network = nullptr;
    Entry entries[SIZE];
};

}  // namespace next::nnue
