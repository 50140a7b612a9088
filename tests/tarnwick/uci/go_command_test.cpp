// What each "go" line writes into the agent. Only the limits are read here; no search starts.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "tarnwick/uci/uci.h"
#include "tarnwick/uci/in_process.h"

namespace {

using tarnwick_test::engineCore;

// A copy of the agent's eight limit fields, compared as one value. UNTOUCHED and limitsOf fill it
// by position, so reordering the members means reordering both. A new member also needs a line in
// setLimits and in the output operator.
struct Limits {
    int32_t searchMode, whiteTime, whiteIncrement, blackTime, blackIncrement, moveTime, movesToGo, depth;
    bool operator==(const Limits&) const = default;
};

// Values no line below produces, so a field the line must not touch shows up as changed.
constexpr Limits UNTOUCHED = {-7, 1001, 1002, 1003, 1004, 1005, 1006, 1007};

Limits limitsOf(const SearchAgent& agent) {
    return {agent.searchMode, agent.whiteTime, agent.whiteIncrement, agent.blackTime,
            agent.blackIncrement, agent.moveTime, agent.movesToGo, agent.depth};
}

// The reverse of limitsOf: overwrites all eight fields, so nothing from an earlier line or test
// survives in the agent.
void setLimits(SearchAgent& agent, const Limits& l) {
    agent.searchMode = l.searchMode;
    agent.whiteTime = l.whiteTime;
    agent.whiteIncrement = l.whiteIncrement;
    agent.blackTime = l.blackTime;
    agent.blackIncrement = l.blackIncrement;
    agent.moveTime = l.moveTime;
    agent.movesToGo = l.movesToGo;
    agent.depth = l.depth;
}

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison; without it the values would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Limits& l) {
    return out << "{mode " << l.searchMode << ", wtime " << l.whiteTime << ", winc " << l.whiteIncrement
               << ", btime " << l.blackTime << ", binc " << l.blackIncrement << ", movetime " << l.moveTime
               << ", movestogo " << l.movesToGo << ", depth " << l.depth << "}";
}

struct GoCase {
    std::string line;
    std::function<void(Limits&)> change;  // applied to UNTOUCHED gives the expected limits
};

// Applies the change to a fresh copy, so a field the change does not mention is expected to keep
// its UNTOUCHED value.
Limits expected(const GoCase& c) {
    Limits l = UNTOUCHED;
    c.change(l);
    return l;
}

// The fallback writes the depth as well as the mode: depth goes from 1007 to 1, while the clocks
// stay at 1001 to 1004.
auto bareGo = [](Limits& l) {
    l.searchMode = FIXED_DEPTH;
    l.depth = 1;
};

// Time control writes all four clock fields and the moves to go, so a word missing from the line
// is expected as 0 and not as its old value. Only moveTime and depth stay at 1005 and 1007. The
// lambda captures by value because it is called after this function has returned.
auto timeControl(int32_t wtime, int32_t winc, int32_t btime, int32_t binc, int32_t movesToGo) {
    return [=](Limits& l) {
        l.searchMode = TIME_CONTROL;
        l.whiteTime = wtime;
        l.whiteIncrement = winc;
        l.blackTime = btime;
        l.blackIncrement = binc;
        l.movesToGo = movesToGo;
    };
}

TEST(GoCommandTest, EachLineSetsItsModeAndOnlyItsOwnFields) {
    SearchAgent& agent = engineCore();
    // Without "wtime", the mode word that comes first decides: "depth 3 infinite" is a fixed
    // depth, "infinite depth 5" is infinite and leaves the depth alone. A missing or unreadable
    // number counts as 0, a negative one is kept, and one outside the 32-bit range stops at the
    // nearest limit. So 4294967297 gives INT32_MAX, where plain truncation would give 1.
    const std::vector<GoCase> cases = {
        // Nothing recognised: a depth-1 search.
        {"go", bareGo},
        {"go ", bareGo},
        {"go ponder", bareGo},
        {"go nodes 100000", bareGo},
        {"go mate 3", bareGo},
        {"go btime 5000 binc 100", bareGo},  // black's clock alone is not time control

        // "wtime" anywhere wins over every other word.
        {"go wtime 60000 btime 50000", timeControl(60000, 0, 50000, 0, 0)},
        {"go wtime 1000 winc 10 btime 2000 binc 20 movestogo 30", timeControl(1000, 10, 2000, 20, 30)},
        {"go btime 2000 binc 20 movestogo 7 winc 10 wtime 1000", timeControl(1000, 10, 2000, 20, 7)},
        {"go depth 9 wtime 500", timeControl(500, 0, 0, 0, 0)},
        {"go infinite wtime 500 btime 600", timeControl(500, 0, 600, 0, 0)},
        {"go movetime 300 wtime 1", timeControl(1, 0, 0, 0, 0)},
        {"go wtime", timeControl(0, 0, 0, 0, 0)},
        {"go wtime x btime -40 binc", timeControl(0, 0, -40, 0, 0)},
        {"go nodes 5 wtime", timeControl(0, 0, 0, 0, 0)},
        {"go wtime 99999999999 winc -99999999999 btime 2147483648 binc -2147483649 movestogo 4294967297",
         timeControl(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX)},

        {"go depth 9", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = 9; }},
        {"go depth", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = 0; }},
        {"go depth x", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = 0; }},
        {"go depth -3", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = -3; }},
        {"go depth 4294967297", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = INT32_MAX; }},
        {"go depth 3 infinite", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = 3; }},
        {"go depth 3 movetime 100", [](Limits& l) { l.searchMode = FIXED_DEPTH; l.depth = 3; }},

        // Moves to go alone leaves the clocks as they were.
        {"go movestogo 20", [](Limits& l) { l.searchMode = MOVES_TO_GO; l.movesToGo = 20; }},
        {"go movestogo 40 movetime 300", [](Limits& l) { l.searchMode = MOVES_TO_GO; l.movesToGo = 40; }},
        {"go movestogo btime 5", [](Limits& l) { l.searchMode = MOVES_TO_GO; l.movesToGo = 0; }},

        {"go movetime 5000", [](Limits& l) { l.searchMode = MOVE_TIME; l.moveTime = 5000; }},
        {"go movetime -1", [](Limits& l) { l.searchMode = MOVE_TIME; l.moveTime = -1; }},
        {"go movetime 2147483648", [](Limits& l) { l.searchMode = MOVE_TIME; l.moveTime = INT32_MAX; }},
        {"go movetime 100 infinite", [](Limits& l) { l.searchMode = MOVE_TIME; l.moveTime = 100; }},

        {"go infinite", [](Limits& l) { l.searchMode = INFINITE; }},
        {"go infinite depth 5", [](Limits& l) { l.searchMode = INFINITE; }},
        {"go infinite searchmoves e2e4", [](Limits& l) { l.searchMode = INFINITE; }},

        {"go searchmoves e2e4 d2d4", [](Limits& l) { l.searchMode = SEARCH_MOVES; }},
        {"go searchmoves", [](Limits& l) { l.searchMode = SEARCH_MOVES; }},
    };
    for (const GoCase& c : cases) {
        // The agent is shared by the whole process, so each line must start from the marker values
        // again; otherwise a field written by the previous line could pass for one written by this
        // line.
        setLimits(agent, UNTOUCHED);
        Uci::readGoLimits(c.line, agent);
        // Compares all eight fields at once, which catches a write to a field the line should
        // leave alone as well as a wrong value.
        EXPECT_EQ(limitsOf(agent), expected(c)) << "\"" << c.line << "\"";
    }
}

TEST(GoCommandTest, ReadingLimitsStartsNothing) {
    SearchAgent& agent = engineCore();
    // Reading limits only fills in fields, which is why the table above can run dozens of lines on
    // the shared agent without having to stop a search in between.
    Uci::readGoLimits("go infinite", agent);
    EXPECT_FALSE(agent.searchInProgress.load());
}

TEST(GoCommandTest, EvenClocksWithoutIncrementGiveWhiteAThirtyFifthAtSixtySeconds) {
    SearchAgent& agent = engineCore();
    // Another test may have left any position in the shared agent. The start position puts White
    // on move, so White's clock is the one that counts.
    agent.board.setStartPosition();
    Uci::readGoLimits("go wtime 60000 btime 60000", agent);
    // Integer division: 60000 / 35 is 1714, the remainder being dropped. The line has no
    // increments and no "movestogo", so those fields were read as 0.
    EXPECT_EQ(agent.getTimeToSearch(), 60000 / 35);
}

}  // namespace
