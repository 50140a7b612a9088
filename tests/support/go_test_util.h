// What the search tests through the executable need besides the process fixture: the
// positions they send, rebuilt with the engine's own Board, to judge the moves that come back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "support/engine_process.h"

namespace tarnwick_test {

inline void initBoardKeys() {
    static const bool done = [] {
        initRandomGenerator();
        initializeZobristKeys();
        return true;
    }();
    (void)done;
}

// The board a "position" line sets up: "position startpos [moves ...]" or
// "position fen <fen> [moves ...]".
inline Board boardFor(const std::string& positionLine) {
    initBoardKeys();
    Board board;
    const std::string movesMarker = " moves ";
    const size_t movesAt = positionLine.find(movesMarker);
    const std::string setup = positionLine.substr(0, movesAt);
    const std::string fenMarker = "position fen ";
    if (setup.rfind(fenMarker, 0) == 0) board.loadFromFen(setup.substr(fenMarker.size()));
    if (movesAt != std::string::npos) {
        const std::string moves = positionLine.substr(movesAt + movesMarker.size());
        const int expected = static_cast<int>(std::count(moves.begin(), moves.end(), ' ')) + 1;
        EXPECT_EQ(board.playMoves(moves), expected) << "test position is not what it claims: " << positionLine;
    }
    return board;
}

// The move of a "bestmove" line; empty for anything else.
inline std::string bestMoveOf(const std::string& line) {
    const std::string marker = "bestmove ";
    return line.rfind(marker, 0) == 0 ? line.substr(marker.size()) : std::string();
}

// True when the token is exactly one legal move of the board.
inline bool isLegalMove(const Board& board, const std::string& token) {
    if (token.empty() || token.find(' ') != std::string::npos) return false;
    Board copy = board;
    return copy.playMoves(token) == 1;
}

inline ::testing::AssertionResult legalBestMove(const Board& board, const std::optional<std::string>& line) {
    if (!line) return ::testing::AssertionFailure() << "no bestmove line";
    const std::string move = bestMoveOf(*line);
    if (isLegalMove(board, move)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << *line << "\" is not a legal move of the position";
}

inline long countLines(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

inline std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// The number after a field name in a progress line ("depth", "time", "nodes", ...); -1 when
// the field is missing.
inline long long fieldOf(const std::string& line, const std::string& name) {
    const std::string marker = " " + name + " ";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + marker.size()));
}

// The detailed progress line ("info depth N score ...") of the deepest completed iteration.
inline std::string lastScoreLine(const std::vector<std::string>& lines) {
    std::string last;
    for (const std::string& line : lines) {
        if (line.rfind("info depth ", 0) == 0 && line.find(" score ") != std::string::npos) last = line;
    }
    return last;
}

// An engine that is started and has answered "isready": the tests begin from a running loop.
// One the test leaves running is ended with end of input and must then exit cleanly, so a
// sanitizer finding or a crash at shutdown fails the test that caused it.
class ReadyEngine : public EngineProcess {
public:
    ReadyEngine() {
        ready = start();
        if (!ready) return;
        send("isready");
        ready = waitFor(exact("readyok")).has_value();
    }
    ~ReadyEngine() {
        if (!running()) return;
        const ExitInfo exit = waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        EXPECT_EQ(errors(), "");
    }
    bool ready = false;
};

}  // namespace tarnwick_test
