// A picture of one analysed game as an SVG file a browser opens: White's expected score after
// every ply (from 0, Black wins, to 1, White wins; a mate is 0 or 1, so it does not flatten
// the rest), the marked moves flagged on the curve, the players and the result in the title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace next::analyse {

struct ChartMark {
    int64_t ply = 0;    // the move of the main line, from 0; drawn at the position after it
    int32_t nag = 0;
    std::string label;  // "12... Nf6??"
};

struct GameChart {
    std::string title;     // the players and the result
    std::string subtitle;  // event, site, date
    std::vector<double> whiteExpected;  // by position, the start position first
    std::vector<ChartMark> marks;
    int64_t firstMoveNumber = 1;
    bool blackMovesFirst = false;
};

std::string chartSvg(const GameChart& chart);

// "0007-Morphy-Duke_and_Count.svg": the game's number and the players, in letters, digits, "-"
// and "_" only, so that no tag can name another folder.
std::string chartFileName(int64_t gameNumber, const std::string& white, const std::string& black);

// Text as XML character data: markup escaped, control bytes and broken UTF-8 replaced.
std::string xmlText(const std::string& text);

}  // namespace next::analyse
