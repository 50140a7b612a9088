// The options of "tarnwick-next analyse", read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "next/analyse/annotator.h"
#include "next/analyse/position_searcher.h"

namespace next::analyse {

// Nodes per position when no limit is given: about a third of a second on one core.
constexpr uint64_t DEFAULT_NODES = 500000;

struct AnalyseOptions {
    std::string input;   // empty or "-": standard input
    std::string output;  // empty: standard output
    std::string svgDir;  // empty: no pictures
    PositionLimits limits;
    AnnotateSettings annotate;
    int32_t jobs = 0;    // games at once; 0: as many as the processors allow
    bool quiet = false;  // no progress line and no summary
    bool help = false;
};

// Reads the words after "analyse"; false with the reason when one of them is wrong.
bool parseOptions(const std::vector<std::string>& words, AnalyseOptions& options, std::string& error);

std::string usageText();

// The processors this process may run on.
int32_t processorCount();

}  // namespace next::analyse
