#include "next/trainer/loader/net_kernels.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "next/trainer/loader/features.h"

namespace next::loader {

namespace {

// The inner loops in versions for the wider vector units, picked when the library loads: the
// library is built portable, and these loops are nearly all of a training step's time.
#define NL_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))

struct Batch {
    const int64_t* index[2];  // us, them
    const int64_t* offsets;
    int64_t size, features;

    int64_t begin(int64_t p) const { return offsets[p]; }
    int64_t end(int64_t p) const { return p + 1 < size ? offsets[p + 1] : features; }
};

// Everything a kernel is handed checked first: the indices come from files read elsewhere and a
// wrong one would write outside the gradient.
bool valid(const NlNetShape* s, const int64_t* us, const int64_t* them, const int64_t* offsets,
           const int64_t* bucket) {
    if (!s || s->size < 0 || s->features < 0 || s->inputs <= 0 || s->hidden <= 0 || s->threads < 1 ||
        s->threads > 256) {
        return false;
    }
    if (s->size == 0) return true;
    if (!us || !them || !offsets) return false;
    int64_t last = 0;
    for (int64_t p = 0; p < s->size; ++p) {
        if (offsets[p] < last || offsets[p] > s->features) return false;
        last = offsets[p];
        if (bucket && (bucket[p] < 0 || bucket[p] >= OUTPUT_BUCKETS)) return false;
    }
    if (offsets[0] != 0) return false;
    for (int64_t i = 0; i < s->features; ++i) {
        if (us[i] < 0 || us[i] >= s->inputs || them[i] < 0 || them[i] >= s->inputs) return false;
    }
    return true;
}

// fn(first, last) on [0, n) cut into `threads` pieces, the calling thread taking the first.
template <typename Fn>
void split(int64_t n, int threads, Fn fn) {
    threads = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, n)));
    if (threads == 1) {
        fn(int64_t(0), n);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (int t = 1; t < threads; ++t) helpers.emplace_back(fn, n * t / threads, n * (t + 1) / threads);
    fn(int64_t(0), n / threads);
    for (std::thread& h : helpers) h.join();
}

// The backward passes' split: hidden units in slices of whole cache lines.
template <typename Fn>
void splitHidden(int64_t hidden, int threads, Fn fn) {
    const int64_t line = 16;
    const int64_t lines = (hidden + line - 1) / line;
    split(lines, threads, [&](int64_t first, int64_t last) { fn(first * line, std::min(hidden, last * line)); });
}

// Eight floats, the loops' unit; in the portable build the compiler makes it two SSE vectors.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int64_t LANES = 8;
constexpr int BLOCK = 8;  // vectors of a row kept in registers while the rows stream past

// These never leave this file and are always inlined, so the note that a vector return's ABI
// differs between the clones concerns no call that exists.
#pragma GCC diagnostic ignored "-Wpsabi"

inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// row[0, n) = bias + the listed rows of weight (rows of `hidden` floats), from column 0 of the
// pointers given. A block of the row stays in registers while all the rows are added to it.
NL_VECTOR_CLONES
void sumRows(float* __restrict row, const float* __restrict bias, const float* __restrict weight,
             const int64_t* __restrict index, int64_t count, int64_t hidden, int64_t n) {
    int64_t j = 0;
    for (; j + BLOCK * LANES <= n; j += BLOCK * LANES) {
        Lanes a[BLOCK];
#pragma GCC unroll 8
        for (int l = 0; l < BLOCK; ++l) a[l] = load(bias + j + l * LANES);
        for (int64_t i = 0; i < count; ++i) {
            const float* w = weight + index[i] * hidden + j;
#pragma GCC unroll 8
            for (int l = 0; l < BLOCK; ++l) a[l] += load(w + l * LANES);
        }
#pragma GCC unroll 8
        for (int l = 0; l < BLOCK; ++l) store(row + j + l * LANES, a[l]);
    }
    for (; j + LANES <= n; j += LANES) {
        Lanes a = load(bias + j);
        for (int64_t i = 0; i < count; ++i) a += load(weight + index[i] * hidden + j);
        store(row + j, a);
    }
    for (; j < n; ++j) {
        float a = bias[j];
        for (int64_t i = 0; i < count; ++i) a += weight[index[i] * hidden + j];
        row[j] = a;
    }
}

// Eight running sums in one vector, so that the loop runs in vectors without reordering any
// one of them (the compiler will not reassociate a single float sum).
NL_VECTOR_CLONES
float squaredDot(const float* __restrict acc, const float* __restrict w, int64_t hidden) {
    const Lanes zero = {}, one = zero + 1.0f;
    Lanes lanes = zero;
    int64_t j = 0;
    for (; j + LANES <= hidden; j += LANES) {
        Lanes a = load(acc + j);
        a = a > zero ? a : zero;
        a = a < one ? a : one;
        lanes += a * a * load(w + j);
    }
    float sum = 0.0f;
    for (; j < hidden; ++j) {
        const float c = std::min(std::max(acc[j], 0.0f), 1.0f);
        sum += c * c * w[j];
    }
    for (int l = 0; l < LANES; ++l) sum += lanes[l];
    return sum;
}

// Adds g[0, n) to the rows of the listed features (and to the bias), from column 0 of the
// pointers given; a block of g stays in registers.
NL_VECTOR_CLONES
void scatterRows(float* __restrict gradWeight, float* __restrict gradBias, const float* __restrict g,
                 const int64_t* __restrict index, int64_t count, int64_t hidden, int64_t n) {
    int64_t j = 0;
    for (; j + BLOCK * LANES <= n; j += BLOCK * LANES) {
        Lanes a[BLOCK];
#pragma GCC unroll 8
        for (int l = 0; l < BLOCK; ++l) {
            a[l] = load(g + j + l * LANES);
            store(gradBias + j + l * LANES, load(gradBias + j + l * LANES) + a[l]);
        }
        for (int64_t i = 0; i < count; ++i) {
            float* r = gradWeight + index[i] * hidden + j;
#pragma GCC unroll 8
            for (int l = 0; l < BLOCK; ++l) store(r + l * LANES, load(r + l * LANES) + a[l]);
        }
    }
    for (; j + LANES <= n; j += LANES) {
        const Lanes a = load(g + j);
        store(gradBias + j, load(gradBias + j) + a);
        for (int64_t i = 0; i < count; ++i) {
            float* r = gradWeight + index[i] * hidden + j;
            store(r, load(r) + a);
        }
    }
    for (; j < n; ++j) {
        gradBias[j] += g[j];
        for (int64_t i = 0; i < count; ++i) gradWeight[index[i] * hidden + j] += g[j];
    }
}

// The gradient of clamp(a, 0, 1)^2 w with respect to a (times d) into g, and d c^2 into gw.
NL_VECTOR_CLONES
void activationGradient(float* __restrict g, float* __restrict gw, const float* __restrict acc,
                        const float* __restrict w, float d, int64_t n) {
    for (int64_t j = 0; j < n; ++j) {
        const float a = acc[j];
        const float c = std::min(std::max(a, 0.0f), 1.0f);
        g[j] = a >= 0.0f && a <= 1.0f ? 2.0f * c * w[j] * d : 0.0f;
        gw[j] += d * c * c;
    }
}

void firstLayer(const NlNetShape& s, const Batch& b, const float* weight, const float* bias, float* acc,
                int64_t first, int64_t last) {
    for (int64_t p = first; p < last; ++p) {
        for (int v = 0; v < 2; ++v) {
            sumRows(acc + (v * s.size + p) * s.hidden, bias, weight, b.index[v] + b.begin(p), b.end(p) - b.begin(p),
                    s.hidden, s.hidden);
        }
    }
}

}  // namespace

}  // namespace next::loader

using namespace next::loader;

extern "C" {

int32_t nl_ft_forward(const NlNetShape* shape, const float* weight, const float* bias, const int64_t* us,
                      const int64_t* them, const int64_t* offsets, float* acc) {
    if (!valid(shape, us, them, offsets, nullptr)) return -1;
    const NlNetShape& s = *shape;
    const Batch b{{us, them}, offsets, s.size, s.features};
    split(s.size, s.threads, [&](int64_t first, int64_t last) { firstLayer(s, b, weight, bias, acc, first, last); });
    return 0;
}

int32_t nl_ft_backward(const NlNetShape* shape, const float* gradAcc, const int64_t* us, const int64_t* them,
                       const int64_t* offsets, float* gradWeight, float* gradBias) {
    if (!valid(shape, us, them, offsets, nullptr)) return -1;
    const NlNetShape& s = *shape;
    const Batch b{{us, them}, offsets, s.size, s.features};
    const int64_t h = s.hidden;
    splitHidden(h, s.threads, [&](int64_t first, int64_t last) {
        for (int64_t i = 0; i < s.inputs; ++i) std::fill(gradWeight + i * h + first, gradWeight + i * h + last, 0.0f);
        std::fill(gradBias + first, gradBias + last, 0.0f);
        for (int64_t p = 0; p < s.size; ++p) {
            for (int v = 0; v < 2; ++v) {
                scatterRows(gradWeight + first, gradBias + first, gradAcc + (v * s.size + p) * h + first,
                            b.index[v] + b.begin(p), b.end(p) - b.begin(p), h, last - first);
            }
        }
    });
    return 0;
}

int32_t nl_net_forward(const NlNetShape* shape, const float* weight, const float* bias, const float* outWeight,
                       const float* outBias, const int64_t* us, const int64_t* them, const int64_t* offsets,
                       const int64_t* bucket, float* out) {
    if (!valid(shape, us, them, offsets, bucket) || (shape->size > 0 && !bucket)) return -1;
    const NlNetShape& s = *shape;
    const Batch b{{us, them}, offsets, s.size, s.features};
    const int64_t h = s.hidden;
    split(s.size, s.threads, [&](int64_t first, int64_t last) {
        std::vector<float> acc(h);
        for (int64_t p = first; p < last; ++p) {
            const float* w = outWeight + bucket[p] * 2 * h;
            float sum = outBias[bucket[p]];
            for (int v = 0; v < 2; ++v) {
                sumRows(acc.data(), bias, weight, b.index[v] + b.begin(p), b.end(p) - b.begin(p), h, h);
                sum += squaredDot(acc.data(), w + v * h, h);
            }
            out[p] = sum;
        }
    });
    return 0;
}

int32_t nl_net_backward(const NlNetShape* shape, const float* weight, const float* bias, const float* outWeight,
                        const float* gradOut, const int64_t* us, const int64_t* them, const int64_t* offsets,
                        const int64_t* bucket, float* gradWeight, float* gradBias, float* gradOutWeight,
                        float* gradOutBias) {
    if (!valid(shape, us, them, offsets, bucket) || (shape->size > 0 && !bucket)) return -1;
    const NlNetShape& s = *shape;
    const Batch b{{us, them}, offsets, s.size, s.features};
    const int64_t h = s.hidden;
    std::fill(gradOutBias, gradOutBias + OUTPUT_BUCKETS, 0.0f);
    for (int64_t p = 0; p < s.size; ++p) gradOutBias[bucket[p]] += gradOut[p];
    splitHidden(h, s.threads, [&](int64_t first, int64_t last) {
        const int64_t n = last - first;
        for (int64_t i = 0; i < s.inputs; ++i) std::fill(gradWeight + i * h + first, gradWeight + i * h + last, 0.0f);
        for (int k = 0; k < 2 * OUTPUT_BUCKETS; ++k) {
            std::fill(gradOutWeight + k * h + first, gradOutWeight + k * h + last, 0.0f);
        }
        std::fill(gradBias + first, gradBias + last, 0.0f);
        std::vector<float> acc(n), g(n);
        for (int64_t p = 0; p < s.size; ++p) {
            const float d = gradOut[p];
            if (d == 0.0f) continue;  // held out of the loss (an invalid record): nothing flows back
            for (int v = 0; v < 2; ++v) {
                const int64_t* index = b.index[v] + b.begin(p);
                const int64_t count = b.end(p) - b.begin(p);
                const int64_t k = bucket[p] * 2 + v;  // this view's half of the bucket's weights
                // The same sums as the forward pass's, in the same order: the same floats.
                sumRows(acc.data(), bias + first, weight + first, index, count, h, n);
                activationGradient(g.data(), gradOutWeight + k * h + first, acc.data(), outWeight + k * h + first, d,
                                   n);
                scatterRows(gradWeight + first, gradBias + first, g.data(), index, count, h, n);
            }
        }
    });
    return 0;
}
}
