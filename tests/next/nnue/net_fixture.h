// Net files for the tests: random weights of the engine's width, plain or with king buckets,
// written the way the trainer writes them, and the header fields to damage.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "next/nnue/network.h"

namespace nnue_test {

using namespace next::nnue;

inline void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Recomputes the payload size and checksum after the payload was changed.
inline void seal(std::vector<uint8_t>& bytes) {
    putU32(bytes, 16, static_cast<uint32_t>(bytes.size() - HEADER_BYTES));
    putU32(bytes, 20, checksum(bytes.data() + HEADER_BYTES, bytes.size() - HEADER_BYTES));
}

// Weights of the sizes a trained net has: first-layer values up to +-`ftRange`, output weights
// over the whole accepted range, so that the accumulators leave [0, QA] on both sides.
inline std::vector<uint8_t> randomNetBytes(uint32_t seed, int ftRange = 120, int kingBuckets = 0) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> ft(-ftRange, ftRange);
    std::uniform_int_distribution<int> out(-OUTPUT_WEIGHT_LIMIT, OUTPUT_WEIGHT_LIMIT);
    std::uniform_int_distribution<int> bias(-2000000, 2000000);
    std::vector<uint8_t> bytes(HEADER_BYTES);
    std::memcpy(bytes.data(), FILE_MAGIC, sizeof(FILE_MAGIC));
    putU32(bytes, 8, FILE_VERSION);
    putU32(bytes, 12, architectureId(HIDDEN, static_cast<uint32_t>(kingBuckets)));
    auto i16 = [&](int v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    for (int i = 0; i < HIDDEN; ++i) i16(ft(rng) + 60);
    for (int i = 0; i < inputCount(kingBuckets) * HIDDEN; ++i) i16(ft(rng));
    for (int i = 0; i < OUTPUT_BUCKETS * 2 * HIDDEN; ++i) i16(out(rng));
    for (int b = 0; b < OUTPUT_BUCKETS; ++b) {
        const uint32_t v = static_cast<uint32_t>(bias(rng));
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    seal(bytes);
    return bytes;
}

// A net with king buckets that evaluates every position as a plain net does: first-layer rows
// alike for a square and its mirror by file, and the same in every bucket. A search with either
// must then visit the same nodes, which only holds if the bucketed sums are kept right.
inline std::vector<uint8_t> bucketedTwinBytes(const std::vector<uint8_t>& plain, int kingBuckets) {
    std::vector<uint8_t> bytes(plain.begin(), plain.begin() + HEADER_BYTES + 2 * HIDDEN);
    putU32(bytes, 12, architectureId(HIDDEN, static_cast<uint32_t>(kingBuckets)));
    const auto rowAt = [&](int input) { return plain.begin() + HEADER_BYTES + 2 * HIDDEN + 2 * size_t(input) * HIDDEN; };
    for (int bucket = 0; bucket < kingBuckets; ++bucket) {
        for (int input = 0; input < INPUTS; ++input) bytes.insert(bytes.end(), rowAt(input), rowAt(input) + 2 * HIDDEN);
    }
    bytes.insert(bytes.end(), rowAt(INPUTS), plain.end());
    seal(bytes);
    return bytes;
}

// The plain net for bucketedTwinBytes: random, with each row on files e-h a copy of its mirror.
inline std::vector<uint8_t> mirrorSymmetricNetBytes(uint32_t seed) {
    std::vector<uint8_t> bytes = randomNetBytes(seed, 60);
    const size_t rows = HEADER_BYTES + 2 * HIDDEN;
    for (int input = 0; input < INPUTS; ++input) {
        if ((input & 7) < 4) continue;
        std::memcpy(bytes.data() + rows + 2 * size_t(input) * HIDDEN, bytes.data() + rows + 2 * size_t(input ^ 7) * HIDDEN,
                    2 * HIDDEN);
    }
    seal(bytes);
    return bytes;
}

inline std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace nnue_test
