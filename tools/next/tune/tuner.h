// Texel tuning of tarnwick-next's evaluation weights: positions with game results, the mean
// squared error of a logistic of the evaluation against those results, and Adam descent on it.
//
// The evaluation is linear in its weights once the phase, the drawish scale and the share of
// the king-attack weights are fixed by the position, so each position is kept as the sparse
// list of its weights' uses (Evaluator::trace) and scored without a board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "next/eval/weights.h"

namespace next::tune {

struct Dataset {
    std::vector<uint32_t> begin;    // first use of position i in index/coeff; begin[size] ends the last
    std::vector<uint16_t> index;    // weight used
    std::vector<float> coeff;       // how often, White's minus Black's
    std::vector<float> mgFactor;    // phase / MAX_PHASE * scale / NORMAL_SCALE
    std::vector<float> egFactor;    // (MAX_PHASE - phase) / MAX_PHASE * scale / NORMAL_SCALE
    std::vector<float> result;      // 1, 0.5 or 0 for White
    std::vector<float> score;       // the data's search score for White, in centipawns (0 if none)
    std::vector<float> target;      // what the logistic of the evaluation should meet

    Dataset() : begin{0} {}
    size_t size() const { return result.size(); }
};

// Weights as real numbers while they are tuned.
struct Params {
    std::vector<double> mg;
    std::vector<double> eg;

    static Params fromTable();  // the weights the build has
    Params rounded() const;
};

// "<FEN> | <result> [| <score>]" with the result as 1.0, 0.5, 0.0 (or 1-0, 1/2-1/2, 0-1) and the
// search's score for White in centipawns (0 when absent). False for a line not of that form.
bool parseLine(const std::string& line, std::string& fen, double& result, double& score);
bool parseLine(const std::string& line, std::string& fen, double& result);

// Adds one position with the game result as its target; false when the FEN does not load or
// the material is a dead draw (which scores 0 whatever the weights and so teaches nothing).
bool addPosition(Dataset& data, const std::string& fen, double result, double score = 0);

// Targets between the game result (lambda 1, the plain Texel method) and the logistic of the
// search score the data was played with (lambda 0). A game result says little about one
// position, the search score of that position more; a blend tunes on both.
void setTargets(Dataset& data, double k, double lambda);

// Every position of a data file in file order, with its result (1, 0.5, 0 for White) and
// search score for White: a shard of next_datagen (tools/next/data/shard.h, recognised by its
// header) or text lines as parseLine reads them (lines of another form are passed over). The
// callback returns false to stop. False, with the reason, when the file cannot be read or a
// shard is damaged (after the positions before the damage were passed on).
bool readPositions(const std::string& path,
                   const std::function<bool(const std::string& fen, double result, double score)>& each,
                   std::string& error);

// Reads a data file, at most maxPositions positions (0: all). Returns the positions added.
size_t loadFile(Dataset& data, const std::string& path, size_t maxPositions);

// The evaluation of position i from White's side with the given weights.
double evaluate(const Dataset& data, size_t i, const Params& params);

double sigmoid(double k, double score);

// Mean over the positions of (result - sigmoid(k, evaluation))^2.
double meanSquaredError(const Dataset& data, const Params& params, double k, int threads);

// The k that minimises the error for these weights.
double fitK(const Dataset& data, const Params& params, int threads);

struct TuneSettings {
    int passes = 400;
    double rate = 1.0;
    // Weight of a penalty on the squared distance from the starting weights, added to the
    // error: it holds weights that few positions use near where they started.
    double l2 = 0;
    // Adam moves every weight at about the same pace, however rarely it is used; plain
    // gradient descent (with momentum) moves each by how much the data says.
    bool adam = true;
    int threads = 4;
    int reportEvery = 25;
};

// Descent of the error over all weights for a number of full passes; the callback hears the
// pass and its error every `reportEvery` passes.
void tune(const Dataset& data, Params& params, double k, const TuneSettings& settings,
          const std::function<void(int, double)>& report);

// The source of src/next/eval/weights.cpp for these weights (rounded), with a header comment.
std::string weightsSource(const Params& params, const std::string& provenance);

}  // namespace next::tune
