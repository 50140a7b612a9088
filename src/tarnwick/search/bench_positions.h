// The positions of the search bench, each searched to its depth from a cleared table. Their
// node counts summed are the signature of the search's behaviour: a change meant only to make
// the engine faster must leave it unchanged. The bench executable and "tarnwick bench" both
// search this one list.
#pragma once

#include <cstdint>
#include <span>

struct BenchPosition {
    const char* fen;
    int32_t depth;
};

std::span<const BenchPosition> benchPositions();
