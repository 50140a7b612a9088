// Helpers of the annotation tests: the board's keys, the test games, and reading all games of
// a PGN text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/zobrist.h"
#include "next/analyse/pgn_reader.h"

namespace analyse_test {

inline const bool keysDrawn = [] {
    initRandomGenerator();
    initializeZobristKeys();
    return true;
}();

inline std::string dataPath(const std::string& name) {
    std::string path = TARNWICK_TEST_DATA;
    path += "/pgn/";
    path += name;
    return path;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every game of the text, read or refused.
struct ReadOutcome {
    next::analyse::RawGame raw;
    bool read = false;
    next::analyse::PgnGame game;
    std::string problem;
};

inline std::vector<ReadOutcome> readAll(const std::string& text) {
    std::istringstream in(text);
    next::analyse::PgnReader reader(in);
    std::vector<ReadOutcome> out;
    for (ReadOutcome o; reader.next(o.raw);) {
        o.read = next::analyse::readGame(o.raw, o.game, o.problem);
        out.push_back(o);
    }
    return out;
}

// The main line's moves in coordinates, blank-separated.
inline std::string mainLine(const next::analyse::PgnLine& line) {
    std::string out;
    for (const next::analyse::PgnNode& n : line.nodes) {
        if (!out.empty()) out += ' ';
        out += moveToString(n.move);
    }
    return out;
}

}  // namespace analyse_test
