// The engine as an interface sees it: lines in, lines out, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

// Feeds the engine lines of input and checks the lines it writes back and how it exits. Most tests
// are tables of cases: each case goes through runSession, which gives the input to runScript, puts
// the banner in front of the expected lines, and then checks both output and exit. Because the
// banner is added there, a table lists only the replies, and an empty list means the input must be
// met with silence. The last two tests drive an EngineProcess step by step, since they depend on
// when a line is sent or the output closed.
struct SessionCase {
    std::string name;
    std::vector<std::string> input;
    std::vector<LineMatch> expected;  // everything after the banner
    bool finalLineFeed = true;
};

// Joins the parts in order, so a case can mix the multi-line uciReply() with single replies; a
// single reply needs its own braces to count as a part.
std::vector<LineMatch> concat(std::vector<std::vector<LineMatch>> parts) {
    std::vector<LineMatch> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void runSession(const SessionCase& c) {
    // All cases of a table share one test, so without the trace a failure in the helpers would not
    // say which case it belongs to.
    SCOPED_TRACE(c.name);
    const ScriptResult result = runScript(c.input, c.finalLineFeed);
    std::vector<LineMatch> expected = {bannerLine()};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expectLines(result.lines, expected);
    expectCleanExit(result);
}

TEST(ProtocolTest, IdentificationAndReadiness) {
    // The fifth case has no quit, so its session finishes at end of input.
    const std::vector<SessionCase> cases = {
        {"uci", {"uci", "quit"}, uciReply()},
        {"uci twice", {"uci", "uci", "quit"}, concat({uciReply(), uciReply()})},
        {"uci with trailing blanks", {"uci   ", "quit"}, uciReply()},
        {"isready", {"isready", "quit"}, {exact("readyok")}},
        {"isready, uci, isready", {"isready", "uci", "isready"},
         concat({{exact("readyok")}, uciReply(), {exact("readyok")}})},
        {"none", {"none", "none extra words", "quit"}, {}},
        {"stop while idle", {"stop", "quit"}, {}},
        {"ucinewgame", {"ucinewgame", "isready", "quit"}, {exact("readyok")}},
    };
    for (const SessionCase& c : cases) runSession(c);
}

TEST(ProtocolTest, UnknownLinesAreQuotedAfterBlankCollapsing) {
    const std::string longWord(100000, 'x');
    // A run of blanks shrinks to one but is not trimmed at either end: five blanks are quoted as
    // "( )", and "world " keeps its last blank. Each expected reply also ends in a blank after the
    // full stop.
    const std::vector<SessionCase> cases = {
        {"empty line", {"", "quit"}, {exact("Unknown command(). ")}},
        {"blanks only", {"     ", "quit"}, {exact("Unknown command( ). ")}},
        {"leading blanks give an empty first word", {"  uci", "quit"}, {exact("Unknown command( uci). ")}},
        {"collapsed inside", {"hello    big   world ", "quit"}, {exact("Unknown command(hello big world ). ")}},
        {"upper and mixed case", {"UCI", "Quit", "IsReady", "GO depth 1", "quit"},
         {exact("Unknown command(UCI). "), exact("Unknown command(Quit). "), exact("Unknown command(IsReady). "),
          exact("Unknown command(GO depth 1). ")}},
        {"no abbreviations or extensions", {"uc", "uciok", "gogo", "quitting", "quit"},
         {exact("Unknown command(uc). "), exact("Unknown command(uciok). "), exact("Unknown command(gogo). "),
          exact("Unknown command(quitting). ")}},
        {"the table's placeholder word", {"unknow", "quit"}, {exact("Unknown command(unknow). ")}},
        {"tab does not end the first word", {"go\tdepth 1", "isready\t", "quit"},
         {exact("Unknown command(go\tdepth 1). "), exact("Unknown command(isready\t). ")}},
        {"carriage return stays in the line", {"isready\r", "uci\r", "quit"},
         {exact("Unknown command(isready\r). "), exact("Unknown command(uci\r). ")}},
        {"control and high bytes", {"\x01\x7f\xff\xfe", "quit"}, {exact("Unknown command(\x01\x7f\xff\xfe). ")}},
        {"very long line", {longWord, "isready", "quit"},
         {exact("Unknown command(" + longWord + "). "), exact("readyok")}},
    };
    for (const SessionCase& c : cases) runSession(c);
}

TEST(ProtocolTest, QuitAndEndOfInputEndTheSessionWithStatusZero) {
    // The words after quit would draw replies if they were still read, so the empty lists prove
    // that reading stopped.
    const std::vector<SessionCase> cases = {
        {"quit ends at once", {"quit", "isready", "uci"}, {}},
        {"quit with trailing words", {"quit now please", "isready"}, {}},
        {"quit with trailing blank", {"quit ", "isready"}, {}},
        {"end of input without quit", {"isready"}, {exact("readyok")}},
        {"no input at all", {}, {}},
        {"last line without line feed", {"isready", "isready"}, {exact("readyok"), exact("readyok")}, false},
        {"last line quit without line feed", {"isready", "quit"}, {exact("readyok")}, false},
    };
    for (const SessionCase& c : cases) runSession(c);
}

TEST(ProtocolTest, ClosedOutputDoesNotKillTheEngine) {
    // An interface that stops reading: the engine must still end normally at end of input.
    EngineProcess engine;
    ASSERT_TRUE(engine.start());
    // The banner must arrive before the output is closed, so that the engine is known to be
    // running by then.
    ASSERT_TRUE(engine.waitFor(bannerLine()));
    engine.closeOutput();
    // Every uci calls for a reply, which gives the engine repeated writes to an output nobody
    // reads.
    for (int i = 0; i < 50; ++i) engine.send("uci");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
}

TEST(ProtocolTest, InteractiveReadiness) {
    EngineProcess engine;
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.waitFor(bannerLine()));
    // Each reply is awaited before the next isready goes out, so an engine that held back its
    // answers until more input came would fail here.
    for (int i = 0; i < 3; ++i) {
        engine.send("isready");
        const auto reply = engine.waitForPrefix("readyok");
        ASSERT_TRUE(reply);
        // The wait matches only the start of the line; this comparison rejects anything after it.
        EXPECT_EQ(*reply, "readyok");
    }
    engine.send("uci");
    ASSERT_TRUE(engine.waitFor(exact("uciok")));
    const std::vector<std::string> fresh = engine.takeNewLines();
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // taken.
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.back(), "uciok");
    engine.send("quit");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

}  // namespace
