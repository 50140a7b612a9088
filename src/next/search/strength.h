// Strength limiting (UCI_LimitStrength with UCI_Elo): a weakened search spends fewer nodes,
// searches several lines to the full, and plays one of them chosen with a random bonus, so
// that it errs in a measured way and not by blunders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "next/search/limits.h"
#include "next/search/root_moves.h"

namespace next {

constexpr int32_t MIN_ELO = 1000;
constexpr int32_t FULL_STRENGTH_ELO = 3000;

// Nodes a search may spend at a strength below the full one: interpolated geometrically
// between levels calibrated in matches, and growing with the Elo.
uint64_t nodesForElo(int32_t elo);
// Spread in centipawns within which a weakened engine may prefer a worse line.
int32_t spreadForElo(int32_t elo);

class StrengthLimit {
public:
    StrengthLimit();

    // For the next search: the Elo to play at (0, or FULL_STRENGTH_ELO and above: full
    // strength).
    void begin(int32_t elo);
    bool weakened() const { return elo < FULL_STRENGTH_ELO; }
    // A weakened search's node cap and its number of lines (at least WEAKENED_LINES while
    // there is a spread to choose within).
    void limit(SearchLimits& limits, int32_t& multiPV) const;
    // The index of the root move to play among the first `lines` (sorted best first): the best
    // at full strength, else the best after each line's random bonus.
    size_t chooseLine(const std::vector<RootMove>& rootMoves, size_t lines);

private:
    // Lines a weakened search keeps to choose from.
    static constexpr int32_t WEAKENED_LINES = 4;

    int32_t elo = FULL_STRENGTH_ELO;
    uint64_t randomState;
};

}  // namespace next
