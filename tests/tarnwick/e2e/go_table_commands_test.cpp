// "ucinewgame", "Hash" and "Clear Hash" sent while a search runs: the search ends first with its
// bestmove, then the command acts. That it acted is seen in the next search: a fixed-depth
// search is deterministic given the position and the table, so it must match, line for line,
// the same search in a fresh engine brought to the state the command should have left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

const std::string SEARCHED = "position startpos moves e2e4";
const std::string NEXT_SEARCH = "go depth 4";
// How far the search under way has got when the command comes: deeper than the next search
// goes, so what it left in the table would cut that search short.
const std::string FILLED_DEPTH = "info depth 6";

// The line without the named field and its number.
std::string withoutField(std::string line, const std::string& name) {
    const std::string marker = " " + name + " ";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return line;
    const size_t end = line.find(' ', at + marker.size());
    return line.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

// The progress lines and the bestmove of a search, without the clock figures.
std::vector<std::string> withoutClocks(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("info currmove ", 0) == 0) continue;  // written by the clock only
        if (line.rfind("info ", 0) == 0 || line.rfind("bestmove", 0) == 0) {
            kept.push_back(withoutField(withoutField(line, "time"), "nps"));
        }
    }
    return kept;
}

std::vector<std::string> searchUntilBestmove(EngineProcess& engine, const std::string& go) {
    engine.takeNewLines();
    engine.send(go);
    EXPECT_TRUE(engine.waitForPrefix("bestmove "));
    return withoutClocks(engine.takeNewLines());
}

struct TableCommand {
    std::string command;
    std::vector<std::string> reference;  // after a new game, brings the reference engine to the same state
    std::string positionAfter;           // where the next search must be
};

TEST(GoTableCommandsTest, TableCommandsDuringASearchStopItThenAct) {
    // In this order, so that the table size each case leaves is the one the next case starts
    // from in both engines: the reference engine only starts a new game between cases.
    const std::vector<TableCommand> cases = {
        {"ucinewgame", {}, "position startpos"},
        {"setoption name Clear Hash", {SEARCHED}, SEARCHED},
        {"setoption name Hash value 16", {"setoption name Hash value 16", SEARCHED}, SEARCHED},
        {"setoption name Hash value 0", {"setoption name Hash value 0", SEARCHED}, SEARCHED},
    };
    ReadyEngine reference;
    ASSERT_TRUE(reference.ready);
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const TableCommand& c : cases) {
        SCOPED_TRACE(c.command);
        reference.send("ucinewgame");
        for (const std::string& line : c.reference) reference.send(line);
        const std::vector<std::string> expected = searchUntilBestmove(reference, NEXT_SEARCH);

        engine.send(SEARCHED);
        engine.send("go infinite");
        ASSERT_TRUE(engine.waitFor(exact(FILLED_DEPTH)));
        engine.takeNewLines();
        engine.send(c.command);
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        // The search was ended and its thread waited for before the command acted: its
        // bestmove comes before the answer to the next command.
        const std::vector<std::string> during = engine.takeNewLines();
        const std::vector<std::string> best = linesWith(during, "bestmove");
        ASSERT_EQ(best.size(), 1u);
        EXPECT_TRUE(legalBestMove(boardFor(SEARCHED), best[0]));
        EXPECT_EQ(during.back(), "readyok");

        const std::vector<std::string> actual = searchUntilBestmove(engine, NEXT_SEARCH);
        EXPECT_EQ(actual, expected);
        ASSERT_FALSE(actual.empty());
        EXPECT_TRUE(legalBestMove(boardFor(c.positionAfter), actual.back()));
    }
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), static_cast<long>(2 * cases.size()));
    EXPECT_EQ(countLines(engine.lines(), "Search in progress..."), 0);
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

TEST(GoTableCommandsTest, TheSearchAfterAnotherDependsOnTheTable) {
    // What makes the comparison above worth something: without a clear, the table the earlier
    // search filled changes the next search's figures.
    ReadyEngine reference;
    ASSERT_TRUE(reference.ready);
    reference.send(SEARCHED);
    const std::vector<std::string> fresh = searchUntilBestmove(reference, NEXT_SEARCH);

    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send(SEARCHED);
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact(FILLED_DEPTH)));
    engine.send("stop");
    ASSERT_TRUE(engine.waitForPrefix("bestmove "));
    EXPECT_NE(searchUntilBestmove(engine, NEXT_SEARCH), fresh);
}

TEST(GoTableCommandsTest, OneSlotTableIsFullAfterAnySearch) {
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact("info depth 2")));
    engine.send("setoption name Hash value 0");
    engine.send("go depth 3");
    ASSERT_TRUE(engine.waitForPrefix("bestmove "));  // the stopped search's
    ASSERT_TRUE(engine.waitForPrefix("bestmove "));  // the depth-3 search's
    const std::vector<std::string> summaries = linesWith(engine.lines(), "info nodes ");
    ASSERT_FALSE(summaries.empty());
    EXPECT_EQ(fieldOf(summaries.back() + " ", "hashfull"), 1000) << summaries.back();
}

}  // namespace
