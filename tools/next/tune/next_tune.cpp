// Tunes tarnwick-next's evaluation weights on positions with game results (shards of
// tools/next/datagen, or "FEN | result | score" text) and writes a new src/next/eval/weights.cpp.
//
//     next_tune --data FILE [--data FILE ...] --out weights.cpp [--passes N] [--rate R]
//               [--threads T] [--max-positions M] [--k K] [--lambda L]
//
// Starts from the weights this build has, fits the logistic's k to them (unless --k is
// given), then runs Adam over the whole data for the given number of passes. The targets are
// the game results blended with the logistic of the recorded search scores (--lambda: 1, the
// default, is results alone). The weights written are those of the pass with the lowest
// held-out error, or of the last pass with --keep-last. The result depends only on the data, the settings and the
// starting weights.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tuner.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: next_tune --data FILE [--data FILE ...] --out PATH [--passes N] [--rate R]\n"
                 "                 [--threads T] [--max-positions M] [--k K] [--lambda L]\n"
                 "                 [--l2 X] [--optimizer adam|gd] [--keep-last]\n");
    return 2;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string out;
    int passes = 400, threads = 4;
    double rate = 1.0, k = 0, lambda = 1.0;
    size_t maxPositions = 0;
    bool keepLast = false;
    double l2 = 0;
    std::string optimizer = "adam";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep-last") {
            keepLast = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--data") files.push_back(value);
        else if (arg == "--out") out = value;
        else if (arg == "--passes") passes = std::atoi(value.c_str());
        else if (arg == "--rate") rate = std::atof(value.c_str());
        else if (arg == "--threads") threads = std::atoi(value.c_str());
        else if (arg == "--max-positions") maxPositions = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--k") k = std::atof(value.c_str());
        else if (arg == "--lambda") lambda = std::atof(value.c_str());
        else if (arg == "--l2") l2 = std::atof(value.c_str());
        else if (arg == "--optimizer") optimizer = value;
        else return usage();
    }
    if (files.empty() || out.empty() || passes < 0 || threads <= 0 || (optimizer != "adam" && optimizer != "gd")) {
        return usage();
    }

    // Every tenth block of a thousand positions is held out: its error shows whether the descent
    // still learns or has begun to fit the particular games. Blocks, not single positions, because
    // a game's positions stand together and share its result.
    next::tune::Dataset data, heldOut;
    std::string sources;
    for (const std::string& file : files) {
        size_t added = 0, item = 0;
        std::string error;
        const bool read = next::tune::readPositions(
            file,
            [&](const std::string& fen, double result, double score) {
                if (maxPositions != 0 && data.size() + heldOut.size() >= maxPositions) return false;
                next::tune::Dataset& target = item++ / 1000 % 10 == 9 ? heldOut : data;
                added += next::tune::addPosition(target, fen, result, score);
                return true;
            },
            error);
        if (!read) {
            std::fprintf(stderr, "next_tune: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "next_tune: %zu positions from %s\n", added, file.c_str());
        sources += (sources.empty() ? "" : ", ") + baseName(file);
    }
    if (data.size() == 0 || heldOut.size() == 0) {
        std::fprintf(stderr, "next_tune: too few positions\n");
        return 1;
    }

    next::tune::Params params = next::tune::Params::fromTable();
    if (k <= 0) k = next::tune::fitK(data, params, threads);
    // The held-out part keeps the game results: that is the error the tuning is judged by.
    next::tune::setTargets(data, k, lambda);
    const double before = next::tune::meanSquaredError(data, params, k, threads);
    const double heldBefore = next::tune::meanSquaredError(heldOut, params, k, threads);
    std::fprintf(stderr, "next_tune: %zu positions to tune on, %zu held out; k = %.6f, lambda %.2f\n",
                 data.size(), heldOut.size(), k, lambda);
    std::fprintf(stderr, "next_tune: error of the current weights %.6f (held out %.6f)\n", before, heldBefore);
    // The weights kept are those of the report with the lowest held-out error (early stopping).
    next::tune::Params best = params;
    double bestHeld = heldBefore;
    int bestPass = 0;
    next::tune::TuneSettings settings;
    settings.passes = passes;
    settings.rate = rate;
    settings.l2 = l2;
    settings.adam = optimizer == "adam";
    settings.threads = threads;
    next::tune::tune(data, params, k, settings, [&](int pass, double error) {
        const double held = next::tune::meanSquaredError(heldOut, params, k, threads);
        std::fprintf(stderr, "next_tune: pass %d error %.6f (held out %.6f)\n", pass, error, held);
        if (held < bestHeld || keepLast) {
            best = params;
            bestHeld = held;
            bestPass = pass;
        }
    });
    params = best;
    std::fprintf(stderr, "next_tune: keeping the weights of pass %d\n", bestPass);
    const double after = next::tune::meanSquaredError(data, params.rounded(), k, threads);
    const double heldAfter = next::tune::meanSquaredError(heldOut, params.rounded(), k, threads);
    std::fprintf(stderr, "next_tune: error of the rounded tuned weights %.6f (held out %.6f)\n", after, heldAfter);

    std::ostringstream provenance;
    provenance << "Written by tools/next_tune (scripts/next-tune): " << data.size() << " positions of " << sources
               << ",\n" << bestPass << " of " << passes << " " << optimizer << " passes at rate " << rate << ", l2 " << l2
               << ", lambda " << lambda << ", k " << k << ";\nmean squared error "
               << before << " before, " << after << " after (held-out tenth: " << heldBefore << ", " << heldAfter
               << ").\nRegenerate rather than edit by hand.";
    std::ofstream file(out);
    file << next::tune::weightsSource(params, provenance.str());
    if (!file) {
        std::fprintf(stderr, "next_tune: cannot write %s\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "next_tune: wrote %s\n", out.c_str());
    return 0;
}
