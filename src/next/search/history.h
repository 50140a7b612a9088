// Move-ordering memory of one search thread: quiet-move history by colour and squares, and the
// move that last refuted each previous move (counter moves). Killers live in the search stack.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/types.h"
#include "next/search/params.h"

namespace next {

// Follow-up history: how good a quiet move (piece, target) was after an earlier move (piece,
// target), one and two plies back.
typedef int16_t ContinuationTable[13][64];

struct HistoryTables {
    int32_t quiet[2][64][64];
    Move counter[13][64];
    ContinuationTable continuation[13][64];

    void clear() {
        std::memset(quiet, 0, sizeof(quiet));
        std::memset(continuation, 0, sizeof(continuation));
        for (auto& row : counter) {
            for (Move& m : row) m = EMPTY_MOVE;
        }
    }

    // Moves the entry towards the bound by the bonus, less the further it already is.
    static void update(int32_t& entry, int32_t bonus) {
        const int32_t magnitude = bonus < 0 ? -bonus : bonus;
        entry += bonus - entry * magnitude / param::HistoryMax;
    }
    static void update(int16_t& entry, int32_t bonus) {
        int32_t value = entry;
        update(value, bonus);
        entry = static_cast<int16_t>(value);
    }
};

}  // namespace next
