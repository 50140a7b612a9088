// tarnwick-next's evaluation network: 768 piece-square inputs seen from each side (one copy, or
// one copy per king bucket, picked by the viewer's own king), one shared first layer of HIDDEN
// units kept up to date move by move (the accumulator), a squared clipped ReLU, and one output
// neuron per material bucket. Every number the engine computes is an integer, so every build
// (plain, SSE2, AVX2, AVX-512, 32-bit) gives the same score.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/types.h"
#include "next/eval/score.h"

#ifndef TARNWICK_NNUE_HIDDEN
#define TARNWICK_NNUE_HIDDEN 128
#endif

namespace next::nnue {

inline constexpr int INPUTS = 768;
inline constexpr int HIDDEN = TARNWICK_NNUE_HIDDEN;
inline constexpr int OUTPUT_BUCKETS = 8;
// Quantisation: first-layer values are units of 1/QA, clipped to [0, QA] and squared; output
// weights are units of 1/QB, at most OUTPUT_WEIGHT_LIMIT in size (the loader refuses larger
// ones). Then QA * OUTPUT_WEIGHT_LIMIT fits an int16 and the sum of 2 * 256 products QA * QA *
// OUTPUT_WEIGHT_LIMIT fits an int32, so no step of the output can overflow for H <= 256.
inline constexpr int32_t QA = 127;
inline constexpr int32_t QB = 128;
inline constexpr int32_t OUTPUT_WEIGHT_LIMIT = 255;
// The net's output times SCALE is the evaluation in centipawns.
inline constexpr int32_t SCALE = 400;
// The evaluation never reaches the mate scores (score.h ties the clamp to them).
inline constexpr int32_t EVAL_LIMIT = NET_EVAL_CLAMP;

static_assert(HIDDEN % 64 == 0 && HIDDEN <= 256, "the output sum is proven not to overflow up to 256 units");
static_assert(QA * OUTPUT_WEIGHT_LIMIT <= 32767);
static_assert(int64_t(2 * 256) * QA * QA * OUTPUT_WEIGHT_LIMIT < (int64_t(1) << 31));

// Layout of the file: "TWNKNNUE", u32 format version, u32 architecture id, u32 payload size,
// u32 FNV-1a checksum of the payload, then the payload (little-endian): int16 feature biases
// [HIDDEN], int16 feature weights [INPUTS * max(1, B)][HIDDEN] (bucket by bucket), int16 output
// weights [OUTPUT_BUCKETS][2 * HIDDEN] (the side to move's half first), int32 output biases
// [OUTPUT_BUCKETS].
inline constexpr char FILE_MAGIC[8] = {'T', 'W', 'N', 'K', 'N', 'N', 'U', 'E'};
inline constexpr uint32_t FILE_VERSION = 1;
inline constexpr size_t HEADER_BYTES = 24;
// Layout 1 (768 inputs, shared first layer, squared clipped ReLU, 8 output buckets by men on
// the board) is 0x0001HHHH; layout 2, the same with B king buckets of the inputs, 0x0002BHHH.
inline constexpr uint32_t architectureId(uint32_t hidden, uint32_t kingBuckets = 0) {
    return kingBuckets == 0 ? 0x00010000u | hidden : 0x00020000u | kingBuckets << 12 | hidden;
}
inline constexpr uint32_t ARCHITECTURE = architectureId(HIDDEN);
// The king-bucket counts a net may have (0: none, the plain inputs).
inline constexpr int MAX_KING_BUCKETS = 8;
inline constexpr bool knownKingBuckets(int kingBuckets) {
    return kingBuckets == 0 || kingBuckets == 4 || kingBuckets == 8;
}
inline constexpr int inputCount(int kingBuckets) { return INPUTS * (kingBuckets == 0 ? 1 : kingBuckets); }
inline constexpr size_t payloadBytes(int kingBuckets) {
    return 2 * HIDDEN + size_t(2) * inputCount(kingBuckets) * HIDDEN + 2 * OUTPUT_BUCKETS * 2 * HIDDEN +
           4 * OUTPUT_BUCKETS;
}
inline constexpr size_t PAYLOAD_BYTES = payloadBytes(0);
inline constexpr size_t MAX_PAYLOAD_BYTES = payloadBytes(MAX_KING_BUCKETS);

// The king bucket of each square of the viewer's own king, in the viewer's orientation (ranks
// from its own back rank). The board is mirrored by file when that king is on files e-h, so a
// layout names files a-d only, and the back rank, where the king spends most of a game, is split
// finest.
void kingBucketTable(int kingBuckets, uint8_t table[64]);

uint32_t checksum(const uint8_t* data, size_t size);

// One row of first-layer weights: what a man on a square adds to the sums.
struct alignas(64) FeatureRow {
    int16_t weight[HIDDEN];
};
static_assert(sizeof(FeatureRow) == 2 * HIDDEN);

struct Network {
    // Nets are big; each is owned by exactly one holder and never copied. The count of those
    // alive shows that a net replaced by another is freed.
    explicit Network(int buckets = 0)
        : kingBuckets(buckets), featureRows(new FeatureRow[inputCount(buckets)]) {
        kingBucketTable(buckets, kingBucket);
        live.fetch_add(1, std::memory_order_relaxed);
    }
    ~Network() { live.fetch_sub(1, std::memory_order_relaxed); }
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
    static int32_t alive() { return live.load(std::memory_order_relaxed); }

    const int16_t* featureWeight(int input) const { return featureRows[input].weight; }
    int16_t* featureWeight(int input) { return featureRows[input].weight; }

    const int kingBuckets;  // 0: the plain inputs
    uint8_t kingBucket[64];  // all 0 without king buckets
    alignas(64) int16_t featureBias[HIDDEN];
    alignas(64) int16_t outputWeight[OUTPUT_BUCKETS][2 * HIDDEN];
    int32_t outputBias[OUTPUT_BUCKETS];

private:
    const std::unique_ptr<FeatureRow[]> featureRows;  // [inputCount(kingBuckets)]
    static inline std::atomic<int32_t> live{0};
};

// Reads a net from the bytes of a file. Returns nullptr and says why in `error` when the bytes
// are not a whole, undamaged net of this engine's architecture.
std::unique_ptr<Network> parse(const uint8_t* data, size_t size, std::string& error);
std::unique_ptr<Network> loadFile(const std::string& path, std::string& error);

// How one side sees the board: the rank mirror for Black, and with king buckets the copy of
// the inputs its own king picks and the file mirror that puts that king on files a-d.
struct View {
    PieceColor side;
    int base;   // the first input of the king's bucket
    int flip;   // what the squares are XORed with: 56 mirrors the ranks, 7 the files
    int slot;   // bucket * 2 + mirrored: one set of sums for each way of seeing the men
};

inline View viewOf(const Network& net, PieceColor side, Square ownKing) {
    int flip = side == WHITE ? 0 : 56;
    if (net.kingBuckets == 0) return {side, 0, flip, 0};
    const int king = ownKing ^ flip;
    const int mirrored = (king & 7) >= 4 ? 1 : 0;
    flip ^= 7 * mirrored;
    const int bucket = net.kingBucket[king];
    return {side, bucket * INPUTS, flip, bucket * 2 + mirrored};
}
inline constexpr int VIEW_SLOTS = 2 * MAX_KING_BUCKETS;

// The index of a man in the inputs of a view: own men first, then the other side's, each by
// type and square, the square turned as the view turns the board.
inline int featureIndex(const View& view, Piece piece, Square square) {
    const int colour = piece >= BLACK_PAWN ? 1 : 0;
    const int type = piece - 6 * colour;
    return view.base + (colour != view.side ? 384 : 0) + type * 64 + (square ^ view.flip);
}

// The index in the plain inputs seen from `perspective`: the board mirrored by rank for Black,
// so that both sides see their own men from the first rank.
inline int featureIndex(PieceColor perspective, Piece piece, Square square) {
    return featureIndex(View{perspective, 0, perspective == WHITE ? 0 : 56, 0}, piece, square);
}

// The square of a side's king (A1 on a board without one, which only a test makes).
inline Square kingSquare(const Board& board, PieceColor side) {
    const Bitboard king = board.pieces[side == WHITE ? WHITE_KING : BLACK_KING];
    return king != 0 ? static_cast<Square>(__builtin_ctzll(king)) : A1;
}

// Output bucket by the number of men on the board (2 to 32).
inline int outputBucket(int men) {
    const int b = (men - 2) / 4;
    return b < 0 ? 0 : (b >= OUTPUT_BUCKETS ? OUTPUT_BUCKETS - 1 : b);
}

// The output for two accumulators (side to move first), in centipawns from the side to move.
int32_t propagate(const Network& net, const int16_t* us, const int16_t* them, int bucket);

// The bytes of the net file compiled into the executable (size 0 when the build has none).
const uint8_t* embeddedNetBytes(size_t& size);

// The EvalFile value that names the built-in net.
inline constexpr const char* DEFAULT_NET_NAME = "<default>";

// The net compiled into the engine, or nullptr when the build has none: read from the
// embedded bytes on the first call (not before main) and kept for the life of the process.
const Network* embedded();

}  // namespace next::nnue
