// Running tarnwick-next through its executable: a started engine that answered "isready", a
// whole script with its output, and the search helpers of the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace next_test {

using namespace tarnwick_test;

// A running tarnwick-next that has answered "isready"; left running, it must exit cleanly at
// end of input, so a crash or sanitizer finding at shutdown fails the test.
class NextEngine : public EngineProcess {
public:
    // With mayRefuseAllocations, sanitizer allocators return null for an impossible size
    // instead of reporting it, so the engine's handling of a refused table can be tested.
    explicit NextEngine(bool mayRefuseAllocations = false)
        : EngineProcess(TARNWICK_NEXT_BINARY), refusals(mayRefuseAllocations) {
        if (mayRefuseAllocations) {
            for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
                const char* old = std::getenv(name);
                setEnvironment(name, std::string(old ? std::string(old) + ":" : "") + "allocator_may_return_null=1");
            }
        }
        ready = start();
        if (!ready) return;
        send("isready");
        ready = waitFor(exact("readyok")).has_value();
    }
    ~NextEngine() {
        if (!running()) return;
        const ExitInfo exit = waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        EXPECT_EQ(findings(), "");
    }

    // Standard error without the allocators' notes on refused sizes, when those are expected.
    std::string findings() const {
        if (!refusals) return errors();
        std::string kept;
        size_t start = 0;
        const std::string& all = errors();
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(start, end - start);
            if (line.find("failed to allocate") == std::string::npos) kept += line + "\n";
            start = end + 1;
        }
        return kept;
    }

    // Sends the position and the go line and returns the lines up to and including bestmove.
    std::vector<std::string> search(const std::string& position, const std::string& go,
                                    milliseconds timeout = DEFAULT_TIMEOUT) {
        takeNewLines();
        send(position);
        send(go);
        waitForPrefix("bestmove ", timeout);
        return takeNewLines();
    }

    bool ready = false;

private:
    bool refusals;
};

// Writes the lines, closes input and collects what tarnwick-next writes until it exits.
inline ScriptResult runNext(const std::vector<std::string>& input, milliseconds timeout = DEFAULT_TIMEOUT) {
    EngineProcess engine(TARNWICK_NEXT_BINARY);
    ScriptResult result;
    if (!engine.start()) return result;
    for (const std::string& line : input) engine.sendRaw(line + "\n");
    result.exit = engine.waitForExit(timeout);
    result.lines = engine.lines();
    result.out = engine.output();
    result.err = engine.errors();
    return result;
}

// The move of a "bestmove" line without its ponder part.
inline std::string moveOf(const std::string& line) {
    const std::string move = bestMoveOf(line);
    return move.substr(0, move.find(' '));
}

// The bestmove line names a legal move of the board, and its ponder move (if any) is a legal
// reply to it.
inline ::testing::AssertionResult legalAnswer(const Board& board, const std::optional<std::string>& line) {
    if (!line) return ::testing::AssertionFailure() << "no bestmove line";
    const std::string all = bestMoveOf(*line);
    const std::string move = all.substr(0, all.find(' '));
    if (!isLegalMove(board, move)) {
        return ::testing::AssertionFailure() << "\"" << *line << "\" is not a legal move of the position";
    }
    const std::string marker = " ponder ";
    const size_t at = all.find(marker);
    if (at != std::string::npos) {
        Board after = board;
        after.playMoves(move);
        if (!isLegalMove(after, all.substr(at + marker.size()))) {
            return ::testing::AssertionFailure() << "\"" << *line << "\" has an illegal ponder move";
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::optional<std::string> lastLine(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    return lines.back();
}

inline std::string lastOf(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) found = line;
    }
    return found;
}

// The text after " score " up to the next field ("cp 12", "mate 3").
inline std::string scoreOf(const std::string& line) {
    const size_t at = line.find(" score ");
    if (at == std::string::npos) return std::string();
    const size_t from = at + 7;
    const size_t firstBlank = line.find(' ', from);
    const size_t secondBlank = line.find(' ', firstBlank + 1);
    return line.substr(from, secondBlank - from);
}

}  // namespace next_test
