// The training step's heavy arithmetic, done here rather than in PyTorch: the first layer of a
// batch given as feature indices (both views, the layout of NlBatch) and, fused with it, the
// squared clipped ReLU and each position's output neuron. All arrays are the caller's
// (contiguous float32 tensors, int64 indices); nothing is allocated but the threads and a row of
// scratch for each. The threads split the work so that no two of them write the same float (the
// forward pass by positions, the backward pass by hidden units), and so the result does not
// depend on the thread count.
#pragma once

#include <cstdint>

#include "next/trainer/loader/loader.h"

extern "C" {

// The shapes of one call: a batch of `size` positions with `features` indices per view, each
// below `inputs`; `hidden` units per view; output weights [OUTPUT_BUCKETS][2 hidden].
struct NlNetShape {
    int64_t size;
    int64_t features;
    int64_t inputs;
    int64_t hidden;
    int32_t threads;
};

// The first layer alone: acc[p] (side to move's view) and acc[size + p] (the other's), each of
// `hidden` floats, = bias + the weight rows [inputs][hidden] of the position's features.
// Returns 0, or -1 for a bad shape or an index outside the inputs (acc is then unspecified).
NL_EXPORT int32_t nl_ft_forward(const NlNetShape* shape, const float* weight, const float* bias,
                                const int64_t* us, const int64_t* them, const int64_t* offsets, float* acc);

// Its gradient: gradWeight [inputs][hidden] and gradBias [hidden] (both overwritten) from the
// gradient gradAcc of acc [2 size][hidden].
NL_EXPORT int32_t nl_ft_backward(const NlNetShape* shape, const float* gradAcc, const int64_t* us,
                                 const int64_t* them, const int64_t* offsets, float* gradWeight, float* gradBias);

// The whole net: out[p] = outBias[b] + the sum over both views of clamp(acc, 0, 1)^2 times
// outWeight[b], b = bucket[p] (0 to 7), acc the first layer's sums as above. They are not kept:
// the backward pass works them out again, each thread for its own hidden units, which costs less
// than writing and reading back 2 size x hidden floats.
NL_EXPORT int32_t nl_net_forward(const NlNetShape* shape, const float* weight, const float* bias,
                                 const float* outWeight, const float* outBias, const int64_t* us,
                                 const int64_t* them, const int64_t* offsets, const int64_t* bucket, float* out);

// Its gradients from gradOut [size]: all four overwritten. A unit at exactly 0 or 1 passes the
// gradient, as torch.clamp's does.
NL_EXPORT int32_t nl_net_backward(const NlNetShape* shape, const float* weight, const float* bias,
                                  const float* outWeight, const float* gradOut, const int64_t* us,
                                  const int64_t* them, const int64_t* offsets, const int64_t* bucket,
                                  float* gradWeight, float* gradBias, float* gradOutWeight, float* gradOutBias);
}
