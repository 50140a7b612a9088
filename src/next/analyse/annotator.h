// Annotates one game: every position of its main line is searched, and each move gets a
// comment with the evaluation after it; a move that lowers its player's expected score (win
// plus half a draw, from the win/draw/loss model) by more than a threshold is marked ?!, ? or
// ??, and the engine's better line follows it as a variation.
//
// The drop of a move is the mover's expected score with the best move (the search of the
// position before it) less the mover's expected score after the move played (the search of the
// position after it, seen from the other side). Each position is searched once, so the score
// after a move is also the score before the next; a move the search itself chose is never
// marked, nor a move that was the only legal one. Judged by expected score, a move that gives
// away a pawn in a level position counts, the same pawn in a position long lost or won hardly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "next/analyse/pgn_game.h"
#include "next/analyse/position_searcher.h"

namespace next::analyse {

struct AnnotateSettings {
    // Drops of the expected score (0 to 1) from which a move is marked.
    double inaccuracy = 0.10;
    double mistake = 0.20;
    double blunder = 0.30;
    bool keepAnnotations = true;  // the input's comments, variations and NAGs
    bool showDepth = false;       // [%eval 0.17,18]
    bool betterLines = true;
    int32_t linePlies = 8;        // moves of a better line at most
};

struct PositionInfo;

struct MoveMark {
    int64_t ply = 0;    // of the main line, from 0
    int32_t nag = 0;    // NAG_DUBIOUS, NAG_MISTAKE or NAG_BLUNDER
    double drop = 0;
};

struct GameAnalysis {
    // White's expected score in each position of the main line, the start position first.
    std::vector<double> whiteExpected;
    std::vector<MoveMark> marks;
    uint64_t nodes = 0;
};

class Annotator {
public:
    Annotator(const AnnotateSettings& settings, PositionSearcher& searcher);

    // Analyses and annotates the game in place; calls back after every position of the main line.
    GameAnalysis annotate(PgnGame& game, const std::function<void()>& positionDone = {});

    // "0.17", "-1.05", "#3", "#-2": White's view, in pawns, as the %eval command writes it.
    static std::string evalText(int32_t whiteScore, int32_t whiteMateMoves);

private:
    int32_t markFor(double drop) const;
    // The %eval command of a position's analysis.
    std::string evalCommand(const PositionInfo& info) const;

    AnnotateSettings settings;
    PositionSearcher& searcher;
};

}  // namespace next::analyse
