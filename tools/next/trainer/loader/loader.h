// The trainer's data loader, a shared library (libnext_loader.so) the PyTorch trainer calls
// through ctypes: it decodes a list of files (game files and old shards) on a few threads,
// filters the positions, shuffles them through a seeded buffer and hands out ready batches of
// feature indices. The same files, options and seed give the same batches whatever the number
// of threads.
#pragma once

#include <cstdint>

#define NL_EXPORT __attribute__((visibility("default")))

extern "C" {

struct NlOptions {
    int32_t threads;           // decoding threads (at least 1)
    int32_t batchSize;         // positions per batch
    int64_t shuffleBuffer;     // positions held for shuffling (0: none, the files' order)
    uint64_t seed;
    int32_t shuffleFiles;      // a new order of the files each pass
    int32_t skipInCheck;
    int32_t skipNoisy;         // the move played is a capture or a promotion
    int32_t minPly;
    int32_t scoreLimit;        // 0: every score
    int32_t kingBuckets;       // 0, 4 or 8
    int32_t holdoutPermille;   // share of the games held out
    int32_t heldOutPart;       // 1: yield only the held-out games; 0: only the others
    int32_t wantRecords;       // also hand out each position as its 32-byte shard record
    int32_t wantTranspose;     // also hand out the transpose of the batch's feature matrix
};

// A batch lent to the caller until its next nl_next call, all indices int64 (PyTorch's fast
// paths want them so), each position's ascending. The rows of the batch's feature matrix are the positions from the side to
// move's view (0 to size - 1), then from the other side's (size to 2 size - 1): us then them, one
// offsets array serving both. The transpose, when asked for, is that matrix by columns in
// compressed form: the rows of feature f are transposeRows[transposeStart[f] ...
// transposeStart[f + 1]], ascending, so that the first layer's gradient is one sparse product.
struct NlBatch {
    int64_t size;       // positions
    int64_t features;   // indices in each of us and them
    int64_t* us;        // the side to move's view
    int64_t* them;
    int64_t* offsets;   // where each position's indices start, in both
    int64_t* transposeStart;  // inputs + 1 entries, when wantTranspose
    int64_t* transposeRows;   // 2 features entries
    int64_t* bucket;    // output bucket
    float* score;       // search score, centipawns, the side to move's view
    float* result;      // game result from the side to move: 0, 0.5 or 1
    uint8_t* records;   // size * 32 bytes when wantRecords
    int64_t epoch;      // the pass over the files, from 0
    int64_t epochRead;  // positions read from the files (before the filters) in this pass so far
};

struct NlStats {
    uint64_t files;
    uint64_t filesRefused;  // damaged files, skipped whole (with a message on standard error)
    uint64_t games;
    uint64_t read;
    uint64_t kept;
    uint64_t otherPart;
    uint64_t early;
    uint64_t inCheck;
    uint64_t noisy;
    uint64_t extreme;
};

// Null with the reason in `error` for bad options, no file, or a file that is neither format.
NL_EXPORT void* nl_open(const char* const* paths, int32_t count, const NlOptions* options, char* error, int32_t errorSize);
// 1 with the next batch; 0 at the end of a pass, with that pass's counts in `stats` (the call
// after it starts the next pass); -1 after nl_close or with a null handle.
NL_EXPORT int32_t nl_next(void* loader, NlBatch* batch, NlStats* stats);
// Positions stored in the files, before any filter (from the files' headers).
NL_EXPORT int64_t nl_stored_positions(void* loader);
// The number of inputs of the feature set (768 times the king buckets, if any).
NL_EXPORT int32_t nl_inputs(int32_t kingBuckets);
NL_EXPORT void nl_close(void* loader);
}
