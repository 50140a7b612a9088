#include "next/search/strength.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace next {

namespace {

struct Level {
    int32_t elo;
    double nodes;
};

// Each inner level scored 35% to 65% over 100 games or more against Stockfish 15.1's own limit
// at the same UCI_Elo (10 s + 0.1 s, see the README); the ends continue the slopes next to
// them. Between levels the nodes grow geometrically. 1500 searches four lines with a spread,
// 2000 and up one line: where the spread is gone, extra lines only cost nodes.
constexpr std::array<Level, 5> LEVELS = {{
    {MIN_ELO, 190.0},
    {1500, 1500.0},
    {2000, 12000.0},
    {2500, 500000.0},
    {FULL_STRENGTH_ELO, 20800000.0},
}};

}  // namespace

uint64_t nodesForElo(int32_t elo) {
    elo = std::clamp(elo, MIN_ELO, FULL_STRENGTH_ELO);
    size_t upper = 1;
    while (upper + 1 < LEVELS.size() && elo > LEVELS[upper].elo) ++upper;
    const Level& lo = LEVELS[upper - 1];
    const Level& hi = LEVELS[upper];
    const double share = static_cast<double>(elo - lo.elo) / (hi.elo - lo.elo);
    return static_cast<uint64_t>(lo.nodes * std::pow(hi.nodes / lo.nodes, share));
}

// At most 80 cp (up to 1520), 66 at 1600, none from 2000 up: a spread beyond 80 cp made the
// lower levels too weak, and from 2000 up the nodes alone set the level.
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
    if (spreadForElo(elo) > 0) multiPV = std::max(multiPV, WEAKENED_LINES);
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
