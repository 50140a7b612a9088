/*
 * Turns the bytes of a net into a Network and computes its output layer. Both sources of bytes end
 * in parse: loadFile passes it a file read into memory, embedded passes it, once, the bytes
 * compiled into the executable. parse checks header, sizes and checksum before it allocates the
 * net, and the ranges of the output weights and biases while it copies them. propagate depends on
 * those ranges, since its 16-bit products are exact only for weights within OUTPUT_WEIGHT_LIMIT.
 */
#include "next/nnue/network.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__AVX512BW__) || defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace next::nnue {

namespace {

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
// Each byte is widened before its shift, because p[3] << 24 as a signed int could reach the sign
// bit.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The two bytes join as an unsigned value and are then read as signed: FF FF gives 65535, which
// becomes -1.
int16_t readI16(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
}

// Rows are ranks from the viewer's back rank, columns files a-d (the trainer's layouts).
constexpr uint8_t LAYOUT_4[8][4] = {{0, 0, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {3, 3, 3, 3},
                                    {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}};
constexpr uint8_t LAYOUT_8[8][4] = {{0, 1, 2, 3}, {4, 4, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7},
                                    {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", v);
    return text;
}

// What an architecture id says, for a refusal: the width and king buckets it would have.
std::string describe(uint32_t architecture) {
    // The upper 16 bits name the layout. Layout 1 leaves all the lower 16 to the width, layout 2
    // only 12, below 4 bits of bucket count: 0x00024080 reads as width 128 with 4 king buckets.
    const uint32_t layout = architecture >> 16;
    if (layout == 1) return hex(architecture) + " (width " + std::to_string(architecture & 0xFFFF) + ")";
    if (layout == 2) {
        return hex(architecture) + " (width " + std::to_string(architecture & 0xFFF) + ", " +
               std::to_string((architecture >> 12) & 0xF) + " king buckets)";
    }
    return hex(architecture) + " (unknown layout)";
}

// The king buckets of the nets of this build's width; -1 for any other architecture.
int kingBucketsOf(uint32_t architecture) {
    // Compares whole ids instead of taking the id apart, so one with a single unexpected bit
    // matches nothing. A result of 0 is a valid net without king buckets, which is why the caller
    // tests for a negative value.
    for (int buckets = 0; buckets <= MAX_KING_BUCKETS; ++buckets) {
        if (knownKingBuckets(buckets) && architecture == architectureId(HIDDEN, static_cast<uint32_t>(buckets))) {
            return buckets;
        }
    }
    return -1;
}

std::unique_ptr<Network> parseEmbedded() {
    size_t size = 0;
    const uint8_t* data = embeddedNetBytes(size);
    if (size == 0) return nullptr;
    // The reason for a refusal is dropped here: embedded bytes that do not parse give nullptr,
    // just as a build without a net does.
    std::string error;
    return parse(data, size, error);
}

}  // namespace

// Files e-h fold onto d-a, so g1 (square 6) has rank 0 and f = 1: bucket 1 of 8, or bucket 0 of 4.
// Any count other than 4 or 8 fills the table with 0.
void kingBucketTable(int kingBuckets, uint8_t table[64]) {
    for (int square = 0; square < 64; ++square) {
        const int rank = square >> 3, file = square & 7;
        const int f = file < 4 ? file : 7 - file;
        table[square] = kingBuckets == 4 ? LAYOUT_4[rank][f] : kingBuckets == 8 ? LAYOUT_8[rank][f] : 0;
    }
}

uint32_t checksum(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        // FNV-1a takes the byte in before it multiplies; the other order would give a different
        // sum and refuse existing nets. The unsigned product wraps modulo 2^32 by design.
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

std::unique_ptr<Network> parse(const uint8_t* data, size_t size, std::string& error) {
    // The size is tested first, so memcmp and the header reads below stay inside the data.
    if (size < HEADER_BYTES || std::memcmp(data, FILE_MAGIC, sizeof(FILE_MAGIC)) != 0) {
        error = "not a tarnwick-next net file";
        return nullptr;
    }
    const uint32_t version = readU32(data + 8);
    const uint32_t architecture = readU32(data + 12);
    const uint32_t payload = readU32(data + 16);
    const uint32_t sum = readU32(data + 20);
    if (version != FILE_VERSION) {
        error = "net file format " + std::to_string(version) + ", this engine reads " + std::to_string(FILE_VERSION);
        return nullptr;
    }
    const int kingBuckets = kingBucketsOf(architecture);
    if (kingBuckets < 0) {
        error = "net architecture " + describe(architecture) + ", this engine reads width " + std::to_string(HIDDEN) +
                " with no king buckets, 4 or 8 (" + hex(architectureId(HIDDEN)) + ", " +
                hex(architectureId(HIDDEN, 4)) + ", " + hex(architectureId(HIDDEN, 8)) + ")";
        return nullptr;
    }
    // At width 128 without king buckets this is 256 + 196608 + 4096 + 32 = 200992 bytes: feature
    // biases, feature weights, output weights and output biases.
    const size_t expected = payloadBytes(kingBuckets);
    if (payload != expected) {
        error = "net header gives " + std::to_string(payload) + " bytes of weights, expected " +
                std::to_string(expected);
        return nullptr;
    }
    // The subtraction cannot wrap, as size is at least HEADER_BYTES here. Once this equality
    // holds, the loops below consume exactly the bytes present and need no bounds checks of their
    // own.
    if (size - HEADER_BYTES != payload) {
        error = "net file has " + std::to_string(size - HEADER_BYTES) + " bytes of weights, its header gives " +
                std::to_string(payload);
        return nullptr;
    }
    const uint8_t* p = data + HEADER_BYTES;
    if (checksum(p, payload) != sum) {
        error = "net file checksum does not match";
        return nullptr;
    }
    // The constructor fills the king bucket table but leaves weights and biases unset; the loops
    // below write every one of them. p runs on from loop to loop, so their order is the order of
    // the file.
    auto net = std::make_unique<Network>(kingBuckets);
    for (int i = 0; i < HIDDEN; ++i, p += 2) net->featureBias[i] = readI16(p);
    for (int f = 0; f < inputCount(kingBuckets); ++f) {
        int16_t* row = net->featureWeight(f);
        for (int i = 0; i < HIDDEN; ++i, p += 2) row[i] = readI16(p);
    }
    for (int b = 0; b < OUTPUT_BUCKETS; ++b) {
        for (int i = 0; i < 2 * HIDDEN; ++i, p += 2) {
            const int16_t w = readI16(p);
            // The bound that keeps the output sum inside an int32.
            if (w < -OUTPUT_WEIGHT_LIMIT || w > OUTPUT_WEIGHT_LIMIT) {
                error = "net output weight out of range";
                // Leaving here also frees the partly filled net, which the unique_ptr owns.
                return nullptr;
            }
            net->outputWeight[b][i] = w;
        }
    }
    for (int b = 0; b < OUTPUT_BUCKETS; ++b, p += 4) {
        const int32_t bias = static_cast<int32_t>(readU32(p));
        // Far beyond any trained bias; keeps the sum with it inside an int32 as well.
        if (bias < -(1 << 28) || bias > (1 << 28)) {
            error = "net output bias out of range";
            return nullptr;
        }
        net->outputBias[b] = bias;
    }
    return net;
}

std::unique_ptr<Network> loadFile(const std::string& path, std::string& error) {
    // Opened without blocking and looked at before anything is read: a FIFO without a writer
    // would hold the command loop in open() or read() for ever, and a device or a directory is
    // never a net.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open net file " + path;
        return nullptr;
    }
    struct stat info;
    // Asks about the open descriptor, not the path, so the file examined is the one that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return nullptr;
    }
    // No net file is larger than a few megabytes; a longer one is refused before it fills
    // memory.
    constexpr size_t LIMIT = HEADER_BYTES + MAX_PAYLOAD_BYTES;
    // The one byte beyond LIMIT tells a file of exactly the largest size from a longer one: only
    // the latter can fill the buffer.
    std::vector<uint8_t> bytes(LIMIT + 1);
    size_t got = 0;
    // read may deliver less than was asked for, so it is repeated until the buffer is full or the
    // file ends. A call interrupted by a signal is simply tried again.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) {
                ::close(fd);
                error = "cannot read net file " + path;
                return nullptr;
            }
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cut to what was read, because parse compares this size with the header; a file that is too
    // short is refused there.
    bytes.resize(got);
    if (bytes.size() > LIMIT) {
        error = "net file " + path + " is longer than a net";
        return nullptr;
    }
    auto net = parse(bytes.data(), bytes.size(), error);
    if (!net) error = path + ": " + error;
    return net;
}

const Network* embedded() {
    // Initialised once, even when several threads make the first call together. A nullptr is kept
    // as well, so a failed parse is not repeated. The static keeps ownership; callers must not
    // delete the result.
    static const std::unique_ptr<Network> net = parseEmbedded();
    return net.get();
}

// Each value is clipped to c in [0, QA] and adds c * weight * c to the sum. An accumulator value
// of 200 with weight -255 gives c = 127, then -32385, which still fits an int16, then -4112895.
// The order of us and them matters, since the first HIDDEN weights belong to us. bucket must be
// below OUTPUT_BUCKETS.
int32_t propagate(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    const int16_t* w = net.outputWeight[bucket];
    int32_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half == 0 ? us : them;
        const int16_t* wh = w + half * HIDDEN;
#if defined(__AVX512BW__)
        const __m512i zero = _mm512_setzero_si512();
        const __m512i top = _mm512_set1_epi16(static_cast<int16_t>(QA));
        __m512i s = _mm512_setzero_si512();
        // HIDDEN is a multiple of 64, so whole vectors cover it in each variant and no remainder
        // loop is needed. The loads are unaligned ones, so acc may lie anywhere.
        for (int i = 0; i < HIDDEN; i += 32) {
            __m512i c = _mm512_loadu_si512(reinterpret_cast<const void*>(acc + i));
            c = _mm512_min_epi16(_mm512_max_epi16(c, zero), top);
            const __m512i cw = _mm512_mullo_epi16(c, _mm512_loadu_si512(reinterpret_cast<const void*>(wh + i)));
            // madd multiplies signed 16-bit lanes and adds neighbouring pairs into 32 bits.
            // Multiplying by the weight first is what lets both factors fit 16 bits; c * c *
            // weight in another order would need wider lanes for the same result.
            s = _mm512_add_epi32(s, _mm512_madd_epi16(cw, c));
        }
        // Through memory: GCC 12's 512-bit reductions and casts warn of an uninitialised value.
        alignas(64) int32_t lanes[16];
        _mm512_store_si512(reinterpret_cast<void*>(lanes), s);
        for (int32_t lane : lanes) sum += lane;
#elif defined(__AVX2__)
        const __m256i zero = _mm256_setzero_si256();
        const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(QA));
        __m256i s = _mm256_setzero_si256();
        for (int i = 0; i < HIDDEN; i += 16) {
            __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
            c = _mm256_min_epi16(_mm256_max_epi16(c, zero), top);
            const __m256i cw = _mm256_mullo_epi16(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wh + i)));
            s = _mm256_add_epi32(s, _mm256_madd_epi16(cw, c));
        }
        __m128i r = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        // 0x4E swaps the 64-bit halves and 0xB1 the neighbouring lanes, so after both additions
        // the lowest lane holds the total of all four.
        r = _mm_add_epi32(r, _mm_shuffle_epi32(r, 0x4E));
        r = _mm_add_epi32(r, _mm_shuffle_epi32(r, 0xB1));
        sum += _mm_cvtsi128_si32(r);
#elif defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_set1_epi16(static_cast<int16_t>(QA));
        __m128i s = _mm_setzero_si128();
        for (int i = 0; i < HIDDEN; i += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
            c = _mm_min_epi16(_mm_max_epi16(c, zero), top);
            const __m128i cw = _mm_mullo_epi16(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(wh + i)));
            s = _mm_add_epi32(s, _mm_madd_epi16(cw, c));
        }
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        sum += _mm_cvtsi128_si32(s);
#else
        for (int i = 0; i < HIDDEN; ++i) {
            const int32_t c = std::clamp<int32_t>(acc[i], 0, QA);
            // As the vector code: the product with the weight is kept in 16 bits (exact for
            // the weights the loader accepts), then multiplied by the clipped value again.
            const int16_t cw = static_cast<int16_t>(c * wh[i]);
            sum += int32_t(cw) * c;
        }
#endif
    }
    // The squared activation carries QA twice; dividing by QA once brings the sum to the 1/(QA *
    // QB) units in which the bias is added. The division truncates towards zero.
    const int64_t out = int64_t(sum / QA) + net.outputBias[bucket];
    // An out of 8128, half of QA * QB = 16256, becomes 200 centipawns. The product needs 64 bits:
    // a bias near its limit of 2^28 times SCALE exceeds an int32.
    const int64_t cp = out * SCALE / (int64_t(QA) * QB);
    return static_cast<int32_t>(std::clamp<int64_t>(cp, -EVAL_LIMIT, EVAL_LIMIT));
}

}  // namespace next::nnue
