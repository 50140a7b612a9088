// "tarnwick-next analyse [options] [GAMES.pgn]": reads every game of a PGN file or of standard
// input, analyses the games side by side (one search each, on as many threads as asked), and
// writes them back annotated, in the order of the input, whatever the number of threads. A game
// that cannot be read is reported on standard error and written back as it was.
#pragma once

#include <string>
#include <vector>

namespace next::analyse {

// The words after "analyse"; returns the exit status: 0 done, 1 a file could not be read or
// written, 2 a bad option.
int run(const std::vector<std::string>& words);

}  // namespace next::analyse
