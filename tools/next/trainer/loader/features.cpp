#include "next/trainer/loader/features.h"

namespace next::loader {

namespace {

// Buckets of the king's square (files a-d after mirroring; rank by rank from the viewer's
// back rank): the back rank, where the king spends most of a game, is split finest.
constexpr uint8_t LAYOUT_4[8][4] = {{0, 0, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {3, 3, 3, 3},
                                    {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}};
constexpr uint8_t LAYOUT_8[8][4] = {{0, 1, 2, 3}, {4, 4, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7},
                                    {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};

}  // namespace

bool FeatureSet::validBuckets(int kingBuckets) {
    return kingBuckets == 0 || kingBuckets == 4 || kingBuckets == 8;
}

FeatureSet::FeatureSet(int kingBuckets) : buckets(validBuckets(kingBuckets) ? kingBuckets : 0) {
    for (int s = 0; s < 64; ++s) {
        const int rank = s >> 3, file = s & 7;
        const int f = file < 4 ? file : 7 - file;
        bucketOf[s] = buckets == 4 ? LAYOUT_4[rank][f] : buckets == 8 ? LAYOUT_8[rank][f] : 0;
    }
}

int FeatureSet::encode(const uint8_t record[32], int64_t* us, int64_t* them) const {
    uint64_t occupancy = 0;
    for (int i = 7; i >= 0; --i) occupancy = (occupancy << 8) | record[i];
    const uint8_t* nibbles = record + 8;
    const int stm = record[26] & 1;
    // Per view (0 White's, 1 Black's): the square flip (rank mirror for Black, file mirror when
    // bucketed and the viewer's king is on files e-h) and the bucket's offset.
    int flip[2] = {0, 56};
    int32_t base[2] = {0, 0};
    if (buckets > 0) {
        int n = 0;
        for (uint64_t b = occupancy; b && n < MAX_MEN; b &= b - 1, ++n) {
            const int code = (nibbles[n >> 1] >> (4 * (n & 1))) & 15;
            if (code != 5 && code != 11) continue;
            const int view = code == 5 ? 0 : 1;
            const int king = __builtin_ctzll(b) ^ flip[view];
            if ((king & 7) >= 4) flip[view] ^= 7;
            base[view] = PIECE_INPUTS * bucketOf[king];  // the table is the same on both halves
        }
    }
    int64_t* out[2] = {stm == 0 ? us : them, stm == 0 ? them : us};
    int n = 0;
    for (uint64_t b = occupancy; b && n < MAX_MEN; b &= b - 1, ++n) {
        const int code = (nibbles[n >> 1] >> (4 * (n & 1))) & 15;
        const int colour = code >= 6 ? 1 : 0;
        const int type = code - 6 * colour;
        const int square = __builtin_ctzll(b);
        for (int view = 0; view < 2; ++view) {
            out[view][n] = base[view] + (colour != view ? 384 : 0) + type * 64 + (square ^ flip[view]);
        }
    }
    return n;
}

}  // namespace next::loader
