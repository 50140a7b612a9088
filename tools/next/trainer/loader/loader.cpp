/*
 * Worker threads decode files into a ring of chunks while one assembler thread turns the chunks
 * into batches for the caller. Jobs are numbered across passes: workers finish them in whatever
 * order, the assembler consumes them strictly by number, and every random draw is seeded by job,
 * pass or the assembler's own sequence, so the output doesn't depend on thread timing. A position
 * goes from its chunk through the shuffle buffer into the batch being filled, then to the ready
 * queue and out as borrowed pointers. One mutex and one condition variable guard the shared state.
 * The C functions at the end check the options and wrap this in a handle.
 */
#include "next/trainer/loader/loader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/zobrist.h"
#include "next/data/split_mix.h"
#include "next/trainer/loader/features.h"
#include "next/trainer/loader/sample_source.h"

namespace next::loader {

namespace {

using next::data::SplitMix;

// One file's kept positions, decoded by a worker, waiting for the assembler.
struct Chunk {
    // The slot is reused by later jobs; clearing the vector keeps its capacity, so later files
    // rarely allocate.
    std::vector<Sample> samples;
    Counts counts;
    bool refused = false;
};

// The memory behind one batch. Four of these circulate between the free list, the assembler, the
// ready queue and the caller, and each has one holder at a time.
struct BatchBuffer {
    std::vector<int64_t> us, them, offsets;
    std::vector<int64_t> transposeStart, transposeRows;
    std::vector<int64_t> bucket;
    std::vector<float> score, result;
    std::vector<uint8_t> records;
    int64_t size = 0, features = 0, epoch = 0, epochRead = 0;

    // Sizes everything for the worst case of 32 men per position, so that filling never
    // reallocates and the pointers given to the caller stay put. The optional arrays stay empty
    // when not asked for, and their emptiness is the flag tested later. A batch of 1024 takes
    // 32768 indices per side and 65536 transpose rows.
    void reserve(int32_t batch, bool records32, bool transpose, int inputs) {
        us.resize(static_cast<size_t>(batch) * MAX_MEN);
        them.resize(us.size());
        if (transpose) {
            transposeStart.resize(static_cast<size_t>(inputs) + 1);
            transposeRows.resize(2 * us.size());
        }
        offsets.resize(batch);
        bucket.resize(batch);
        score.resize(batch);
        result.resize(batch);
        if (records32) records.resize(static_cast<size_t>(batch) * 32);
    }
};

// What the assembler hands to the caller: a batch, or the end of a pass with its counts.
struct Item {
    // Null marks the end of a pass; only then does stats mean anything.
    BatchBuffer* batch = nullptr;
    NlStats stats{};
};

}  // namespace

// Fields fall into three groups: those fixed before the threads start and read freely, those
// touched only under the lock, and the assembler's own, which need no lock because no other thread
// uses them.
class Pipeline {
public:
    Pipeline(std::vector<std::string> files, const NlOptions& o)
        : paths(std::move(files)), options(o), features(o.kingBuckets) {
        filters.skipInCheck = o.skipInCheck != 0;
        filters.skipNoisy = o.skipNoisy != 0;
        filters.minPly = o.minPly;
        filters.scoreLimit = o.scoreLimit;
        filters.holdoutPermille = o.holdoutPermille;
        filters.heldOutPart = o.heldOutPart != 0;
        // Two more slots than workers, so that decoding can go on while the assembler is busy with
        // one chunk.
        window = static_cast<uint64_t>(o.threads) + 2;
        chunks.resize(window);
        // Value-initialised, so all flags start at 0.
        refusedOnce = std::make_unique<std::atomic<uint8_t>[]>(paths.size());
        // Enough batches that the assembler runs ahead of the trainer by a few.
        batches.resize(4);
        for (BatchBuffer& b : batches) {
            b.reserve(o.batchSize, o.wantRecords != 0, o.wantTranspose != 0, features.inputs());
            // These addresses hold for the pipeline's life because batches is never resized again.
            freeBatches.push_back(&b);
        }
        shuffle.reserve(static_cast<size_t>(std::max<int64_t>(o.shuffleBuffer, 0)));
        // The threads start last: they read the filters, window, chunks and buffers set up above.
        for (int t = 0; t < o.threads; ++t) workers.emplace_back(&Pipeline::work, this);
        assembler = std::thread(&Pipeline::assemble, this);
    }

    ~Pipeline() {
        {
            // Set under the lock, or a thread that has just tested its condition but isn't yet
            // asleep would miss the wake-up and the join would hang.
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& t : workers) t.join();
        assembler.join();
    }

    // Returns 1 with a batch, 0 with a pass's counts, -1 once stopping with nothing queued. Any
    // call, even one that returns 0, first takes back the batch lent before, so its pointers must
    // no longer be read.
    int32_t next(NlBatch& out, NlStats& stats) {
        std::unique_lock<std::mutex> guard(lock);
        if (lent) {
            freeBatches.push_back(lent);
            lent = nullptr;
            changed.notify_all();
        }
        changed.wait(guard, [&] { return stopping || !ready.empty(); });
        if (ready.empty()) return -1;
        const Item item = ready.front();
        ready.pop_front();
        // The assembler may be waiting for the ready queue to shrink. notify_all is needed
        // throughout, as threads with different conditions share this one variable and a single
        // wake-up could go to the wrong one.
        changed.notify_all();
        if (!item.batch) {
            stats = item.stats;
            return 0;
        }
        BatchBuffer& b = *item.batch;
        lent = item.batch;
        out.size = b.size;
        out.features = b.features;
        out.us = b.us.data();
        out.them = b.them.data();
        out.offsets = b.offsets.data();
        out.bucket = b.bucket.data();
        out.score = b.score.data();
        out.result = b.result.data();
        out.records = b.records.empty() ? nullptr : b.records.data();
        out.transposeStart = b.transposeStart.empty() ? nullptr : b.transposeStart.data();
        out.transposeRows = b.transposeRows.empty() ? nullptr : b.transposeRows.data();
        out.epoch = b.epoch;
        out.epochRead = b.epochRead;
        return 1;
    }

private:
    // The file read as the q-th job: passes follow each other, each in an order of its own.
    size_t fileOfJob(uint64_t q) const {
        // Must not be 0; nl_open refuses an empty list. With 3 files, job 7 is place 1 of pass 2.
        const uint64_t n = paths.size();
        const uint64_t epoch = q / n;
        if (!options.shuffleFiles) return static_cast<size_t>(q % n);
        // The pass's permutation, worked out again by each job: cheap next to decoding a file.
        std::vector<uint32_t> order(n);
        for (uint64_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        // Seeded by the pass alone, so workers on different jobs of one pass agree on the
        // permutation and every file is read exactly once in it.
        SplitMix rng{options.seed * 0x9E3779B97F4A7C15ULL + epoch + 1};
        for (uint64_t i = n - 1; i > 0; --i) std::swap(order[i], order[rng.below(i + 1)]);
        return order[q % n];
    }

    // A worker's loop: claim the next job number, decode and mix its file without the lock, then
    // announce it.
    void work() {
        SampleSource source;
        std::string error;
        for (;;) {
            uint64_t q;
            {
                std::unique_lock<std::mutex> guard(lock);
                // Keeps two live jobs out of one slot. With 4 threads the window is 6: job 6
                // shares slot 0 with job 0 and can't be claimed until consumed reaches 1.
                changed.wait(guard, [&] { return stopping || nextJob < consumed + window; });
                if (stopping) return;
                q = nextJob++;
            }
            // Used without the lock: the slot belongs to this worker from the claim until q is put
            // in doneJobs, then to the assembler until it raises consumed.
            Chunk& chunk = chunks[q % window];
            const size_t file = fileOfJob(q);
            chunk.samples.clear();
            chunk.counts = Counts{};
            error.clear();
            chunk.refused = !source.decode(paths[file], filters, chunk.samples, chunk.counts, error);
            if (chunk.refused) {
                chunk.samples.clear();
                // Said once per file, not once per pass.
                if (!refusedOnce[file].exchange(1)) {
                    std::fprintf(stderr, "next_loader: %s; the file is skipped\n", error.c_str());
                }
            } else if (chunk.samples.size() > 1) {
                // The file's own positions mixed first, so that the buffer sees no whole games.
                SplitMix rng{options.seed ^ (q * 0xD1B54A32D192ED03ULL)};
                // The generator is seeded by the job number, not the thread, so the order is the
                // same whichever worker takes the file, yet differs between passes.
                for (size_t i = chunk.samples.size() - 1; i > 0; --i) {
                    std::swap(chunk.samples[i], chunk.samples[rng.below(i + 1)]);
                }
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                // Hands the chunk over; the lock also makes the writes to it visible to the
                // assembler.
                doneJobs.push_back(q);
            }
            changed.notify_all();
        }
    }

    // Waits for a free batch to fill; false when stopping.
    bool takeBatch() {
        // Blocks while all four buffers are queued, lent or in use, which is what holds the
        // assembler back when the caller is slow.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stopping || !freeBatches.empty(); });
        if (stopping) return false;
        filling = freeBatches.back();
        freeBatches.pop_back();
        filling->size = filling->features = 0;
        return true;
    }

    void pushItem(const Item& item) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ready.push_back(item);
        }
        changed.notify_all();
    }

    // The feature matrix by columns: a counting sort of its entries by feature, rows ascending.
    void transpose(BatchBuffer& b) const {
        // Example: feature 0 occurs twice and feature 1 once, with 2 inputs. Counting one place up
        // gives 0, 2, 1 and the running sum 0, 2, 3. Filling moves the starts to 2, 3, 3, and the
        // shift restores 0, 2, 3.
        std::vector<int64_t>& start = b.transposeStart;
        std::fill(start.begin(), start.end(), 0);
        for (int64_t i = 0; i < b.features; ++i) {
            ++start[b.us[i] + 1];
            ++start[b.them[i] + 1];
        }
        for (size_t f = 1; f < start.size(); ++f) start[f] += start[f - 1];
        // Filled through the starts, which end up one column on; shifted back after.
        for (int half = 0; half < 2; ++half) {
            // All of us goes before them, whose rows are numbered from b.size up, so each column's
            // rows come out ascending.
            const std::vector<int64_t>& index = half == 0 ? b.us : b.them;
            for (int64_t r = 0; r < b.size; ++r) {
                const int64_t end = r + 1 < b.size ? b.offsets[r + 1] : b.features;
                for (int64_t i = b.offsets[r]; i < end; ++i) b.transposeRows[start[index[i]]++] = r + half * b.size;
            }
        }
        // Runs downwards so that each start is read before it is overwritten.
        for (size_t f = start.size() - 1; f > 0; --f) start[f] = start[f - 1];
        start[0] = 0;
    }

    // Queues the batch even if partly filled, as at the end of a pass. The read count includes the
    // whole of the current file, since its counts are added before its positions are offered.
    bool flushBatch() {
        if (!filling || filling->size == 0) return true;
        if (!filling->transposeStart.empty()) transpose(*filling);
        filling->epoch = epoch;
        filling->epochRead = epochCounts.read;
        pushItem(Item{filling, {}});
        filling = nullptr;
        return true;
    }

    // Appends one position to the current batch, taking a buffer only when there is something to
    // put in it, so a pass that keeps nothing yields no empty batch. False means stopping.
    bool emit(const Sample& s) {
        if (!filling && !takeBatch()) return false;
        BatchBuffer& b = *filling;
        const int64_t i = b.size;
        b.offsets[i] = b.features;
        int64_t* us = b.us.data() + b.features;
        int64_t* them = b.them.data() + b.features;
        // Written in square order, which isn't index order: without king buckets, White's king on
        // square 4 gives 324 before a pawn on square 8 gives 8. The sides are sorted separately,
        // so equal places in us and them needn't be the same man.
        const int men = features.encode(s.bytes, us, them);
        // Ascending within each position, as a compressed sparse row matrix must be.
        std::sort(us, us + men);
        std::sort(them, them + men);
        b.features += men;
        b.bucket[i] = FeatureSet::outputBucket(men);
        // Little-endian and signed: bytes 0x9C, 0xFF give -100.
        const int16_t score = static_cast<int16_t>(s.bytes[24] | (s.bytes[25] << 8));
        const int stm = s.bytes[26] & 1;
        // The byte counts half points for White: 2 is a win, so 1.0, which becomes 0.0 when Black
        // is to move.
        const float white = static_cast<float>(s.bytes[27]) * 0.5f;
        b.score[i] = static_cast<float>(score);
        b.result[i] = stm == 0 ? white : 1.0f - white;
        if (!b.records.empty()) std::memcpy(b.records.data() + 32 * i, s.bytes, 32);
        ++b.size;
        if (b.size == options.batchSize) flushBatch();
        return true;
    }

    // Through the buffer: once it is full each new position takes the place of a random one,
    // which goes out.
    bool offer(const Sample& s) {
        if (options.shuffleBuffer <= 0) return emit(s);
        if (shuffle.size() < static_cast<size_t>(options.shuffleBuffer)) {
            shuffle.push_back(s);
            return true;
        }
        Sample& slot = shuffle[rng.below(shuffle.size())];
        // Copied out before the slot is overwritten. Nothing is emitted while the buffer is still
        // filling.
        const Sample out = slot;
        slot = s;
        return emit(out);
    }

    // Empties the shuffle buffer in random order, so no position crosses into the next pass, then
    // queues the last batch ahead of the pass's counts. If stopping cuts it short, assemble sees
    // the flag itself and returns.
    void endOfPass() {
        while (!shuffle.empty()) {
            const size_t j = rng.below(shuffle.size());
            const Sample out = shuffle[j];
            // The last element fills the gap, so removal costs no shifting.
            shuffle[j] = shuffle.back();
            shuffle.pop_back();
            if (!emit(out)) return;
        }
        flushBatch();
        Item end;
        end.stats.files = paths.size();
        end.stats.filesRefused = epochRefused;
        end.stats.games = epochCounts.games;
        end.stats.read = epochCounts.read;
        end.stats.kept = epochCounts.kept;
        end.stats.otherPart = epochCounts.otherPart;
        end.stats.early = epochCounts.early;
        end.stats.inCheck = epochCounts.inCheck;
        end.stats.noisy = epochCounts.noisy;
        end.stats.extreme = epochCounts.extreme;
        pushItem(end);
        epochCounts = Counts{};
        epochRefused = 0;
        ++epoch;
    }

    void assemble() {
        // Seeded once and never reset, so each pass continues the sequence and is shuffled
        // differently.
        rng.state = options.seed ^ 0x5851F42D4C957F2DULL;
        for (uint64_t q = 0;; ++q) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] {
                    return stopping || std::find(doneJobs.begin(), doneJobs.end(), q) != doneJobs.end();
                });
                if (stopping) return;
                // Jobs finish out of order, but at most window of them can be listed, so the
                // linear search stays short.
                doneJobs.erase(std::find(doneJobs.begin(), doneJobs.end(), q));
            }
            Chunk& chunk = chunks[q % window];
            epochCounts.add(chunk.counts);
            epochRefused += chunk.refused;
            for (const Sample& s : chunk.samples) {
                if (!offer(s)) return;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                // Gives the slot back: a worker may overwrite the chunk from here on, so it must
                // not be touched again.
                ++consumed;
            }
            changed.notify_all();
            if ((q + 1) % paths.size() == 0) endOfPass();
            // The caller is slow or gone: wait here rather than run ahead without bound.
            std::unique_lock<std::mutex> guard(lock);
            // Four buffers already bound the batches; this limit also bounds end-of-pass items,
            // which use no buffer and would pile up if the filters kept nothing.
            changed.wait(guard, [&] { return stopping || ready.size() < 8; });
            if (stopping) return;
        }
    }

    const std::vector<std::string> paths;
    const NlOptions options;
    const FeatureSet features;
    Filters filters;
    uint64_t window = 1;

    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    uint64_t nextJob = 0;   // the next job a worker takes
    uint64_t consumed = 0;  // jobs the assembler is done with
    std::vector<uint64_t> doneJobs;
    std::vector<Chunk> chunks;  // job q decodes into chunks[q % window]
    std::unique_ptr<std::atomic<uint8_t>[]> refusedOnce;

    std::deque<BatchBuffer> batches;
    std::vector<BatchBuffer*> freeBatches;
    std::deque<Item> ready;
    // The batch whose pointers the caller holds.
    BatchBuffer* lent = nullptr;

    // The assembler's own.
    BatchBuffer* filling = nullptr;
    std::vector<Sample> shuffle;
    SplitMix rng{0};
    Counts epochCounts;
    uint64_t epochRefused = 0;
    int64_t epoch = 0;

    std::vector<std::thread> workers;
    std::thread assembler;
};

}  // namespace next::loader

namespace {

// What the caller's opaque pointer refers to.
struct Handle {
    std::unique_ptr<next::loader::Pipeline> pipeline;
    int64_t stored = 0;
};

// Cuts the text to fit and always terminates it: a size of 4 leaves three characters and the null.
void setError(char* error, int32_t size, const std::string& text) {
    if (!error || size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

}  // namespace

extern "C" {

void* nl_open(const char* const* paths, int32_t count, const NlOptions* options, char* error, int32_t errorSize) {
    using namespace next::loader;
    if (!options || !paths || count <= 0) {
        setError(error, errorSize, "no files");
        return nullptr;
    }
    const NlOptions& o = *options;
    if (o.threads < 1 || o.threads > 64) return setError(error, errorSize, "threads: 1 to 64"), nullptr;
    if (o.batchSize < 1 || o.batchSize > (1 << 22)) return setError(error, errorSize, "batch size: 1 to 4194304"), nullptr;
    if (o.shuffleBuffer < 0 || o.shuffleBuffer > (int64_t(1) << 31)) {
        return setError(error, errorSize, "shuffle buffer: 0 to 2^31 positions"), nullptr;
    }
    if (!FeatureSet::validBuckets(o.kingBuckets)) return setError(error, errorSize, "king buckets: 0, 4 or 8"), nullptr;
    if (o.holdoutPermille < 0 || o.holdoutPermille > 1000) {
        return setError(error, errorSize, "hold-out share: 0 to 1000 per mille"), nullptr;
    }
    if (o.minPly < 0 || o.scoreLimit < 0) return setError(error, errorSize, "negative filter bound"), nullptr;
    std::vector<std::string> files;
    int64_t stored = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!paths[i]) return setError(error, errorSize, "a null file name"), nullptr;
        files.emplace_back(paths[i]);
        // A negative count means the file was not recognised, and one such file fails the whole
        // open.
        const int64_t n = storedPositions(files.back());
        if (n < 0) return setError(error, errorSize, files.back() + ": neither a game file nor a shard"), nullptr;
        stored += n;
    }
    // The replay compares position keys, which must exist before the first board.
    static std::once_flag keys;
    // These tables are shared by the process, so a second loader must not build them again while
    // the first one's workers read them.
    std::call_once(keys, [] {
        initRandomGenerator();
        initializeZobristKeys();
    });
    auto* handle = new Handle;
    handle->stored = stored;
    // Decoding starts here, before the first nl_next.
    handle->pipeline = std::make_unique<Pipeline>(std::move(files), o);
    return handle;
}

int32_t nl_next(void* loader, NlBatch* batch, NlStats* stats) {
    if (!loader || !batch || !stats) return -1;
    return static_cast<Handle*>(loader)->pipeline->next(*batch, *stats);
}

int64_t nl_stored_positions(void* loader) {
    return loader ? static_cast<Handle*>(loader)->stored : -1;
}

int32_t nl_inputs(int32_t kingBuckets) {
    return next::loader::FeatureSet::validBuckets(kingBuckets) ? next::loader::FeatureSet(kingBuckets).inputs() : -1;
}

// Joins the threads, each worker finishing the file it is on, and frees the buffers, so pointers
// from the last batch die too. Null is allowed.
void nl_close(void* loader) {
    delete static_cast<Handle*>(loader);
}
}
