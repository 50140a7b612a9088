// The network's input features of a position, as the trainer's nnue.py and the engine number
// them: a man of type t (pawn 0 ... king 5) on square s is 64 t + s for the viewer's own men and
// 384 + 64 t + s for the other side's, the board mirrored by rank for Black's view.
//
// With king buckets the viewer's king picks one of B copies of those 768 inputs (768 B in all)
// by its square, the board being mirrored by file first when that king stands on files e-h, so
// that the king is always on files a-d. 0 buckets is the plain scheme above.
#pragma once

#include <cstdint>

namespace next::loader {

inline constexpr int PIECE_INPUTS = 768;
inline constexpr int MAX_MEN = 32;
inline constexpr int OUTPUT_BUCKETS = 8;

class FeatureSet {
public:
    // 0 (none), 4 or 8 buckets; validBuckets tells which counts exist.
    explicit FeatureSet(int kingBuckets = 0);
    static bool validBuckets(int kingBuckets);

    int inputs() const { return PIECE_INPUTS * (buckets > 0 ? buckets : 1); }

    // The indices of the men of a shard record (its occupancy and piece nibbles, side to move at
    // byte 26) from the side to move's view into `us` and the other side's into `them`, in the
    // order of the squares; returns the number of men (at most 32 each).
    int encode(const uint8_t record[32], int64_t* us, int64_t* them) const;

    // The output bucket of a position with this many men, as the engine picks it.
    static int outputBucket(int men) {
        const int b = (men - 2) / 4;
        return b < 0 ? 0 : b >= OUTPUT_BUCKETS ? OUTPUT_BUCKETS - 1 : b;
    }

private:
    int buckets;
    uint8_t bucketOf[64];  // by the king's square after mirroring, in the viewer's orientation
};

}  // namespace next::loader
