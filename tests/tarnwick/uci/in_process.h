// Helpers for tests that drive the command handlers inside the test process.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "tarnwick/uci/engine.h"
#include "common/output.h"
#include "common/string_util.h"
#include "tarnwick/uci/uci.h"

namespace tarnwick_test {

// Keys and agent exist once per test process, as they do once per engine run.
inline SearchAgent& engineCore() {
    static const bool started = [] {
        startEngineCore();
        return true;
    }();
    (void)started;
    return SearchAgent::getInstance();
}

// Collects every output line while alive instead of writing it to standard output.
class CapturedOutput {
public:
    CapturedOutput() {
        Output::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~CapturedOutput() { Output::setSink({}); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::vector<std::string> lines;
};

// The Uci with the engine's own options, as after start-up; the options go at the end.
class UciFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engineCore();
        Uci::getInstance().setOptions(createEngineOptions());
    }
    void TearDown() override { Uci::getInstance().clearOptions(); }

    // Runs a line as the command loop would: collapsed, classified, executed.
    static void run(const std::string& text) {
        Uci& uci = Uci::getInstance();
        std::string line = text;
        StringUtil::collapseBlanks(line);
        uci.line = line;
        uci.command = Uci::classify(line);
        uci.execute();
    }

    static SearchAgent& agent() { return SearchAgent::getInstance(); }
};

// Everything that makes up a position, the game line's keys up to the current move included.
inline ::testing::AssertionResult samePosition(const Board& actual, const Board& expected) {
    std::string diff;
    if (actual.key != expected.key) diff += " key";
    for (int p = 0; p < 13; ++p) {
        if (actual.pieces[p] != expected.pieces[p]) diff += " pieces[" + std::to_string(p) + "]";
    }
    for (int s = 0; s < 64; ++s) {
        if (actual.squares[s] != expected.squares[s]) diff += " squares[" + std::to_string(s) + "]";
    }
    for (int c = 0; c < 2; ++c) {
        if (actual.castleRights[c] != expected.castleRights[c]) diff += " castleRights";
        if (actual.hasCastled[c] != expected.hasCastled[c]) diff += " hasCastled";
        if (actual.colorPieces[c] != expected.colorPieces[c]) diff += " colorPieces";
    }
    if (actual.enPassant != expected.enPassant) diff += " enPassant";
    if (actual.sideToMove != expected.sideToMove) diff += " sideToMove";
    if (actual.moveCounter != expected.moveCounter) diff += " moveCounter";
    if (actual.halfMoveClock != expected.halfMoveClock) diff += " halfMoveClock";
    if (diff.empty() && actual.moveCounter >= 0 && actual.moveCounter < KEY_HISTORY_SIZE) {
        for (int i = 0; i <= actual.moveCounter; ++i) {
            if (actual.keyHistory[i] != expected.keyHistory[i]) diff += " keyHistory[" + std::to_string(i) + "]";
        }
    }
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "positions differ in" << diff;
}

}  // namespace tarnwick_test
