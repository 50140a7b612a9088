#include "next/nnue/accumulator.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace next::nnue {

namespace {

// Plain loops over whole rows: the compiler vectorises them for whatever the build targets,
// and int16 sums wrap the same way in every width, so the result never depends on it.
inline void addRow(int16_t* acc, const int16_t* row) {
    for (int i = 0; i < HIDDEN; ++i) acc[i] = static_cast<int16_t>(acc[i] + row[i]);
}

inline void subRow(int16_t* acc, const int16_t* row) {
    for (int i = 0; i < HIDDEN; ++i) acc[i] = static_cast<int16_t>(acc[i] - row[i]);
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
        const View view = viewOf(net, static_cast<PieceColor>(side), kingSquare(board, static_cast<PieceColor>(side)));
        int16_t* acc = out.values[side];
        std::memcpy(acc, net.featureBias, sizeof(net.featureBias));
        for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
            Bitboard b = board.pieces[p];
            while (b) {
                const Square s = __builtin_ctzll(b);
                b &= b - 1;
                addRow(acc, net.featureWeight(featureIndex(view, static_cast<Piece>(p), s)));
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

void AccumulatorStack::reset(const Network& net, const Board& board) {
    network = &net;
    for (int side = 0; side < 2; ++side) {
        for (int square = 0; square < 64; ++square) {
            slotOf[side][square] = static_cast<uint8_t>(viewOf(net, static_cast<PieceColor>(side), square).slot);
        }
        for (int slot = 0; slot < VIEW_SLOTS; ++slot) {
            CacheEntry& c = cache[side * VIEW_SLOTS + slot];
            std::memcpy(c.values, net.featureBias, sizeof(c.values));
            std::fill(std::begin(c.pieces), std::end(c.pieces), Bitboard(0));
        }
        refreshSide(static_cast<PieceColor>(side), board, entries[0].acc.values[side]);
        entries[0].state[side] = COMPUTED;
    }
}

void AccumulatorStack::refreshSide(PieceColor side, const Board& board, int16_t* out) {
    const Network& net = *network;
    const View view = viewOf(net, side, kingSquare(board, side));
    CacheEntry& c = cache[side * VIEW_SLOTS + view.slot];
    for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
        const Bitboard now = board.pieces[p];
        for (Bitboard b = now & ~c.pieces[p]; b; b &= b - 1) {
            addRow(c.values, net.featureWeight(featureIndex(view, static_cast<Piece>(p), __builtin_ctzll(b))));
        }
        for (Bitboard b = c.pieces[p] & ~now; b; b &= b - 1) {
            subRow(c.values, net.featureWeight(featureIndex(view, static_cast<Piece>(p), __builtin_ctzll(b))));
        }
        c.pieces[p] = now;
    }
    std::memcpy(out, c.values, sizeof(c.values));
}

inline void AccumulatorStack::applyMove(int p, const View& view) {
    const Network& net = *network;
    Entry& e = entries[p];
    const int side = view.side;
    int16_t* out = e.acc.values[side];
    const int16_t* in = entries[p - 1].acc.values[side];
    e.state[side] = COMPUTED;
    if (e.added == 0) {
        std::memcpy(out, in, sizeof(e.acc.values[side]));
        return;
    }
    const int16_t* add = net.featureWeight(featureIndex(view, static_cast<Piece>(e.add[0].piece), e.add[0].square));
    const int16_t* sub1 = net.featureWeight(featureIndex(view, static_cast<Piece>(e.remove[0].piece), e.remove[0].square));
    if (e.removed == 1) {
        addSub(out, in, add, sub1);
    } else {
        const int16_t* sub2 =
            net.featureWeight(featureIndex(view, static_cast<Piece>(e.remove[1].piece), e.remove[1].square));
        addSubSub(out, in, add, sub1, sub2);
    }
}

void AccumulatorStack::catchUp(int ply, const Board& board) {
    // Most often both sides' sums come from the same ply below, by the same moves; no ply
    // between changed either side's view, so the board's kings give the views for all of them.
    int from = ply;
    while (from > 0 && entries[from].state[WHITE] == PENDING && entries[from].state[BLACK] == PENDING) --from;
    if (entries[from].state[WHITE] == COMPUTED && entries[from].state[BLACK] == COMPUTED) {
        const View white = viewOf(*network, WHITE, kingSquare(board, WHITE));
        const View black = viewOf(*network, BLACK, kingSquare(board, BLACK));
        for (int p = from + 1; p <= ply; ++p) {
            applyMove(p, white);
            applyMove(p, black);
        }
        return;
    }
    for (int side = 0; side < 2; ++side) {
        if (entries[ply].state[side] != COMPUTED) updateSide(ply, static_cast<PieceColor>(side), board);
    }
}

void AccumulatorStack::updateSide(int ply, PieceColor side, const Board& board) {
    // The nearest ply below with this side's sums; a ply where its view changed (or the lack of
    // one) means making them here, since only this ply's board is at hand.
    int from = ply;
    while (from > 0 && entries[from].state[side] == PENDING) --from;
    if (entries[from].state[side] != COMPUTED) {
        refreshSide(side, board, entries[ply].acc.values[side]);
        entries[ply].state[side] = COMPUTED;
        return;
    }
    const View view = viewOf(*network, side, kingSquare(board, side));
    for (int p = from + 1; p <= ply; ++p) applyMove(p, view);
}

int32_t AccumulatorStack::evaluate(int ply, const Board& board) {
    update(ply, board);
    const int men = __builtin_popcountll(board.occupancy());
    const PieceColor us = board.sideToMove;
    const Accumulator& acc = entries[ply].acc;
    return propagate(*network, acc.values[us], acc.values[opponent(us)], outputBucket(men));
}

}  // namespace next::nnue
