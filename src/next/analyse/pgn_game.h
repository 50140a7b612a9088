// One game of a PGN file as the reader gives it and the writer takes it: its tags, the
// position it starts from, its moves with their NAGs, comments and variations, and its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

namespace next::analyse {

struct PgnTag {
    std::string name;
    std::string value;
};

struct PgnLine;

struct PgnNode {
    Move move = EMPTY_MOVE;
    std::string san;
    std::vector<int32_t> nags;
    std::vector<std::string> comments;  // after the move
    std::vector<PgnLine> variations;    // each an alternative to this move
};

struct PgnLine {
    std::vector<std::string> comments;  // before the first move
    std::vector<PgnNode> nodes;
};

struct PgnGame {
    std::vector<PgnTag> tags;
    Board start;               // the position before the first move
    int64_t firstMoveNumber = 1;
    PgnLine moves;
    std::string result = "*";  // the termination marker: 1-0, 0-1, 1/2-1/2 or *

    // The value of the first tag of the name, empty when there is none.
    std::string tag(const std::string& name) const {
        for (const PgnTag& t : tags) {
            if (t.name == name) return t.value;
        }
        return std::string();
    }
};

// Move-assessment NAGs, as the PGN standard numbers them.
constexpr int32_t NAG_GOOD = 1;        // !
constexpr int32_t NAG_MISTAKE = 2;     // ?
constexpr int32_t NAG_BRILLIANT = 3;   // !!
constexpr int32_t NAG_BLUNDER = 4;     // ??
constexpr int32_t NAG_INTERESTING = 5; // !?
constexpr int32_t NAG_DUBIOUS = 6;     // ?!

}  // namespace next::analyse
