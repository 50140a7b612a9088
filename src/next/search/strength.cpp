#include "next/search/strength.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace next {

// Calibrated in matches against another engine's own strength limit at the same Elo (10 s +
// 0.1 s, 36 to 72 games per level): a first mapping of 50 nodes at 1000 growing by e every 250
// Elo scored under 20% at every level, the other engine's levels growing apart faster; with e
// every 121 Elo from 39 nodes (about 700 nodes at 1350, 5500 at 1600, 150000 at 2000) the
// levels scored 39% to 53%.
uint64_t nodesForElo(int32_t elo) {
    const double nodes = 39.0 * std::exp((std::clamp(elo, MIN_ELO, FULL_STRENGTH_ELO) - MIN_ELO) / 121.0);
    return static_cast<uint64_t>(nodes);
}

// At most 80 cp (up to 1520), 66 at 1600, none from 2000 up: the full engine stands not far
// above 2000 on the same scale, and a spread beyond 80 cp made the lower levels too weak.
int32_t spreadForElo(int32_t elo) {
    constexpr int32_t NO_SPREAD_FROM = 2000;
    constexpr int32_t ELO_PER_CP = 6;
    constexpr int32_t MAX_SPREAD = 80;
    return std::clamp((NO_SPREAD_FROM - std::clamp(elo, MIN_ELO, FULL_STRENGTH_ELO)) / ELO_PER_CP, 0, MAX_SPREAD);
}

StrengthLimit::StrengthLimit()
    : randomState(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1) {}

void StrengthLimit::begin(int32_t askedElo) {
    elo = askedElo > 0 ? std::min(askedElo, FULL_STRENGTH_ELO) : FULL_STRENGTH_ELO;
}

void StrengthLimit::limit(SearchLimits& limits, int32_t& multiPV) const {
    if (!weakened()) return;
    // Less search, and several lines to choose from with a controlled error.
    const uint64_t cap = nodesForElo(elo);
    limits.nodes = limits.nodes == 0 ? cap : std::min(limits.nodes, cap);
    multiPV = std::max(multiPV, WEAKENED_LINES);
}

size_t StrengthLimit::chooseLine(const std::vector<RootMove>& rootMoves, size_t lines) {
    if (!weakened()) return 0;
    // Each of the best lines gets a random bonus up to the spread; the best sum is played.
    // A line much worse than the best is therefore never chosen, a close one often.
    const int32_t spread = spreadForElo(elo);
    lines = std::min(lines, rootMoves.size());
    size_t chosen = 0;
    int32_t bestValue = -INFINITE_SCORE * 2;  // below any score with its bonus
    for (size_t i = 0; i < lines; ++i) {
        const int32_t score = rootMoves[i].latestScore();
        if (score == -INFINITE_SCORE) continue;
        // xorshift64
        randomState ^= randomState << 13;
        randomState ^= randomState >> 7;
        randomState ^= randomState << 17;
        const int32_t bonus = spread > 0 ? static_cast<int32_t>(randomState % static_cast<uint64_t>(spread + 1)) : 0;
        if (score + bonus > bestValue) {
            bestValue = score + bonus;
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace next
