#include "next/nnue/accumulator.h"

#include <cstring>

namespace next::nnue {

namespace {

// Plain loops over whole rows: the compiler vectorises them for whatever the build targets,
// and int16 sums wrap the same way in every width, so the result never depends on it.
inline void addRow(int16_t* acc, const int16_t* row) {
    for (int i = 0; i < HIDDEN; ++i) acc[i] = static_cast<int16_t>(acc[i] + row[i]);
}

// One ply's change: the moved man's new square (or its promotion) added, its old square and
// any captured man taken away.
inline void addSub(int16_t* out, const int16_t* in, const int16_t* add, const int16_t* sub) {
    for (int i = 0; i < HIDDEN; ++i) out[i] = static_cast<int16_t>(in[i] + add[i] - sub[i]);
}

inline void addSubSub(int16_t* out, const int16_t* in, const int16_t* add, const int16_t* sub1, const int16_t* sub2) {
    for (int i = 0; i < HIDDEN; ++i) out[i] = static_cast<int16_t>(in[i] + add[i] - sub1[i] - sub2[i]);
}

}  // namespace

void refresh(const Network& net, const Board& board, Accumulator& out) {
    for (int side = 0; side < 2; ++side) {
        int16_t* acc = out.values[side];
        std::memcpy(acc, net.featureBias, sizeof(net.featureBias));
        for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
            Bitboard b = board.pieces[p];
            while (b) {
                const Square s = __builtin_ctzll(b);
                b &= b - 1;
                addRow(acc, net.featureWeight[featureIndex(static_cast<PieceColor>(side), static_cast<Piece>(p), s)]);
            }
        }
    }
}

int32_t evaluateFresh(const Network& net, const Board& board) {
    static thread_local Accumulator acc;
    refresh(net, board, acc);
    const int men = __builtin_popcountll(board.occupancy());
    const PieceColor us = board.sideToMove;
    return propagate(net, acc.values[us], acc.values[opponent(us)], outputBucket(men));
}

void AccumulatorStack::update(int ply, const Board& board) {
    if (entries[ply].state == COMPUTED) return;
    // The nearest ply below with sums; a ply that starts afresh (or the lack of one) means
    // starting afresh here, since only this ply's board is at hand.
    int from = ply;
    while (from > 0 && entries[from].state == PENDING) --from;
    if (entries[from].state != COMPUTED) {
        refresh(*network, board, entries[ply].acc);
        entries[ply].state = COMPUTED;
        return;
    }
    const Network& net = *network;
    for (int p = from + 1; p <= ply; ++p) {
        Entry& e = entries[p];
        for (int side = 0; side < 2; ++side) {
            const PieceColor view = static_cast<PieceColor>(side);
            int16_t* out = e.acc.values[side];
            const int16_t* in = entries[p - 1].acc.values[side];
            if (e.added == 0) {
                std::memcpy(out, in, sizeof(e.acc.values[side]));
                continue;
            }
            const int16_t* add = net.featureWeight[featureIndex(view, static_cast<Piece>(e.add[0].piece), e.add[0].square)];
            const int16_t* sub1 =
                net.featureWeight[featureIndex(view, static_cast<Piece>(e.remove[0].piece), e.remove[0].square)];
            if (e.removed == 1) {
                addSub(out, in, add, sub1);
            } else {
                const int16_t* sub2 =
                    net.featureWeight[featureIndex(view, static_cast<Piece>(e.remove[1].piece), e.remove[1].square)];
                addSubSub(out, in, add, sub1, sub2);
            }
        }
        e.state = COMPUTED;
    }
}

int32_t AccumulatorStack::evaluate(int ply, const Board& board) {
    update(ply, board);
    const int men = __builtin_popcountll(board.occupancy());
    const PieceColor us = board.sideToMove;
    const Accumulator& acc = entries[ply].acc;
    return propagate(*network, acc.values[us], acc.values[opponent(us)], outputBucket(men));
}

}  // namespace next::nnue
