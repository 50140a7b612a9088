// The search agent inside the test process: table access with the mate adjustment, the write
// counter, the time budget, the new-game reset and resizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "tarnwick/search/simple_pv_search.h"
#include "board/board.h"
#include "tarnwick/uci/engine.h"
#include "common/output.h"

namespace {

// Passed to every hashPut here: a value of this size or more, in either sign, is adjusted by the
// ply when stored, while 19999 is stored as it is.
constexpr int32_t MATE_THRESHOLD = 20000;

// The static initializer runs the start-up once, on the first call; later calls only fetch the one
// agent.
SearchAgent& startedAgent() {
    // Keys before the agent, whose board keys itself at once: the engine's own start-up.
    static const bool started = [] {
        startEngineCore();
        return true;
    }();
    (void)started;
    return SearchAgent::getInstance();
}

// Every test starts from an idle agent after a new game with the engine's start-up table, and
// leaves it so: the agent is one object for the whole test process.
class SearchAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The search has to end first, since the lines below replace or clear the table and reset
        // the board it was started from.
        agent().stopAndWait();
        // The null check covers a currentTable that points past the tables: resizing builds a
        // fresh one and sets the index back to 0. Otherwise the table is rebuilt only when the
        // size differs.
        if (agent().hashSize != DEFAULT_HASH || agent().table() == nullptr) agent().resizeHash(DEFAULT_HASH);
        agent().newGame();
    }
    void TearDown() override {
        agent().stopAndWait();
        // Sinks in these tests capture a vector local to the test, so none may stay installed for
        // the next one.
        Output::setSink({});
        if (agent().hashSize != DEFAULT_HASH) agent().resizeHash(DEFAULT_HASH);
        agent().newGame();
    }

    static SearchAgent& agent() { return startedAgent(); }

    // A board whose key is exactly the one given; nothing but the key matters to the table.
    static Board boardWithKey(uint64_t key) {
        Board board;
        // Only the key changes; the pieces stay those of a new Board, so key and position no
        // longer agree and such a board is good for table calls only.
        board.key = key;
        return board;
    }

    // Runs one fixed-depth search on the agent's thread and waits for it to end by itself.
    std::vector<std::string> searchToDepth(int32_t depth) {
        std::vector<std::string> lines;
        Output::setSink([&lines](const std::string& text) { lines.push_back(text); });
        agent().searchMode = FIXED_DEPTH;
        agent().depth = depth;
        agent().startSearch();
        // Joining, unlike stopAndWait, lets the search reach its depth. The sink writes into the
        // local vector, so it is removed only after the thread has ended.
        agent().joinSearchThread();
        Output::setSink({});
        return lines;
    }

    // In megabytes; this size gives 2^21 slots, as the resizing test below checks.
    static constexpr int64_t DEFAULT_HASH = 64;
};

TEST_F(SearchAgentTest, MateScoresAreStoredAsDistanceFromTheStoringNode) {
    struct Case {
        int32_t value, ply, stored;
    };
    // Values at or beyond the threshold move toward zero by the ply: 20010 at ply 7 is stored as
    // 20003, and -20010 as -20003. Smaller ones, such as 150 at ply 5, stay as they are.
    const std::vector<Case> cases = {
        {20000, 3, 19997},    {-20000, 3, -19997}, {19999, 3, 19999}, {-19999, 3, -19999},
        {20000, 0, 20000},    {-20000, 0, -20000}, {20010, 7, 20003}, {-20010, 7, -20003},
        {0, 12, 0},           {150, 5, 150},       {-150, 5, -150},
    };
    ASSERT_NE(agent().table(), nullptr);
    for (const Case& c : cases) {
        // Cases with the same ply share a key and so a slot; each store replaces the one before,
        // so the read below sees its own case.
        const Board board = boardWithKey(0xC0FFEE00ULL + static_cast<uint64_t>(c.ply));
        ASSERT_TRUE(agent().hashPut(board, c.value, 4, c.ply, MATE_THRESHOLD, EXACT, EMPTY_MOVE));
        SearchAgent::HashData data;
        ASSERT_TRUE(agent().hashGet(board, data));
        // hashGet returns the value as stored and does not add the ply back, which is why the
        // expected number is the adjusted one.
        EXPECT_EQ(data.value, c.stored) << "value " << c.value << " at ply " << c.ply;
    }
}

TEST_F(SearchAgentTest, AStoreIsReadBackFieldForField) {
    // The highest and lowest bits are both set, so a key cut to fewer than 64 bits would fail the
    // slot check at the end.
    const Board board = boardWithKey(0x8000000000000001ULL);
    const Move move = {12, 60, WHITE_QUEEN, 456, 7};
    // The value is far below the mate threshold, so ply 2 must leave -321 unchanged.
    ASSERT_TRUE(agent().hashPut(board, -321, 9, 2, MATE_THRESHOLD, UPPER_BOUND, move));

    SearchAgent::HashData data;
    ASSERT_TRUE(agent().hashGet(board, data));
    EXPECT_EQ(data.value, -321);
    EXPECT_EQ(data.depth, 9);
    EXPECT_EQ(data.flag, UPPER_BOUND);
    EXPECT_EQ(data.move.from, 12);
    EXPECT_EQ(data.move.to, 60);
    EXPECT_EQ(data.move.promotionPiece, WHITE_QUEEN);
    EXPECT_EQ(data.move.score, 456);
    EXPECT_EQ(data.move.type, 7);

    // getEntry finds the slot from the key's low bits without comparing keys, so the stored key is
    // checked separately here.
    const SearchAgent::Table::Entry& slot = agent().table()->getEntry(board.getKey());
    EXPECT_EQ(slot.key, board.getKey());
}

TEST_F(SearchAgentTest, TheMovesAtTheEdgesOfEachFieldComeBackUnchanged) {
    // A slot keeps the move's small fields in a byte each: the extremes the engine stores must
    // survive the round trip, the absent moves of the generators and of the search among them.
    struct Case {
        int32_t value, depth, flag;
        Move move;
    };
    // Squares run to both ends, 0 and 63, and move scores to both ends of 32 bits. Depths of -1
    // and 1000000 show that the depth, unlike the move's small fields, needs more than a byte. The
    // stores use ply 0, so even 31999, which is above the mate threshold, comes back unadjusted.
    const std::vector<Case> cases = {
        {0, 0, LOWER_BOUND, EMPTY_MOVE},
        {-5, -1, UPPER_BOUND, NULL_LINE_MOVE},
        {31999, 127, EXACT, {63, 0, BLACK_QUEEN, INT32_MAX, BAD_CAPTURE}},
        {-31999, 1000000, EXACT, {0, 63, BLACK_KING, INT32_MIN, IID_MOVE}},
        {7, 3, LOWER_BOUND, {NO_SQUARE, 56, EMPTY, NO_SCORE, NON_CAPTURE}},
    };
    // One key for all cases: each store overwrites the last, so a field that was not written would
    // still show the previous case's value.
    const Board board = boardWithKey(0x0F0F0F0F0F0F0F0FULL);
    for (const Case& c : cases) {
        ASSERT_TRUE(agent().hashPut(board, c.value, c.depth, 0, MATE_THRESHOLD, c.flag, c.move));
        SearchAgent::HashData data;
        ASSERT_TRUE(agent().hashGet(board, data));
        EXPECT_EQ(data.value, c.value);
        EXPECT_EQ(data.depth, c.depth);
        EXPECT_EQ(data.flag, c.flag);
        EXPECT_EQ(data.move.from, c.move.from);
        EXPECT_EQ(data.move.to, c.move.to);
        EXPECT_EQ(data.move.promotionPiece, c.move.promotionPiece);
        EXPECT_EQ(data.move.score, c.move.score);
        EXPECT_EQ(data.move.type, c.move.type);
    }
}

TEST_F(SearchAgentTest, KeysSharingTheLowBitsShareOneSlotAndTheLaterStoreWins) {
    agent().resizeHash(1);  // 2^15 slots: only the low 15 bits index
    // The index is the key and 0x7FFF, here 0x1234. Flipping bit 15, the lowest bit outside the
    // index, or bit 63, the highest of all, gives a different key for the same slot.
    const Board first = boardWithKey(0x00000000DEAD1234ULL);
    const Board second = boardWithKey(first.getKey() ^ (1ULL << 15));
    const Board third = boardWithKey(first.getKey() ^ (1ULL << 63));
    // Equal addresses prove the collision, without which the misses below would say nothing about
    // the key comparison.
    ASSERT_EQ(&agent().table()->getEntry(first.getKey()), &agent().table()->getEntry(second.getKey()));
    ASSERT_EQ(&agent().table()->getEntry(first.getKey()), &agent().table()->getEntry(third.getKey()));

    ASSERT_TRUE(agent().hashPut(first, 500, 12, 0, MATE_THRESHOLD, EXACT, {1, 18, EMPTY, 0, 1}));
    SearchAgent::HashData data;
    EXPECT_TRUE(agent().hashGet(first, data));
    EXPECT_FALSE(agent().hashGet(second, data)) << "the full key must match, not only the slot";
    EXPECT_FALSE(agent().hashGet(third, data));

    // No replacement rule: a shallower bound of another position still takes the slot.
    ASSERT_TRUE(agent().hashPut(second, -7, 1, 0, MATE_THRESHOLD, LOWER_BOUND, {6, 21, EMPTY, 0, 1}));
    // The slot holds one entry, so storing the second position has dropped the first, although
    // that one was exact and eleven plies deeper.
    EXPECT_FALSE(agent().hashGet(first, data));
    ASSERT_TRUE(agent().hashGet(second, data));
    EXPECT_EQ(data.value, -7);
    EXPECT_EQ(data.depth, 1);
    EXPECT_EQ(data.flag, LOWER_BOUND);
    EXPECT_EQ(data.move.from, 6);

    // And a later store of the same position replaces an exact, deeper one.
    ASSERT_TRUE(agent().hashPut(second, 33, 0, 0, MATE_THRESHOLD, UPPER_BOUND, EMPTY_MOVE));
    ASSERT_TRUE(agent().hashGet(second, data));
    EXPECT_EQ(data.value, 33);
    EXPECT_EQ(data.depth, 0);
    EXPECT_EQ(data.flag, UPPER_BOUND);
}

TEST_F(SearchAgentTest, ClearingForgetsEveryPosition) {
    // The low 21 bits of these keys differ, so in the default table each has its own slot and none
    // pushes out another before the clearing.
    const std::vector<uint64_t> keys = {1, 0x1234, 0xFFFFFFFFFFFFFFFFULL, 0x0F0F0F0F0F0F0F0FULL};
    for (uint64_t key : keys) agent().hashPut(boardWithKey(key), 10, 3, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE);

    struct Clearer {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*clear)(SearchAgent&);
    };
    const std::vector<Clearer> clearers = {
        {"clearHash", [](SearchAgent& a) { a.clearHash(); }},
        {"newGame", [](SearchAgent& a) { a.newGame(); }},
    };
    for (const Clearer& c : clearers) {
        // Filled again for each clearer; otherwise newGame would meet a table that clearHash had
        // already emptied, and would pass without clearing anything.
        for (uint64_t key : keys) agent().hashPut(boardWithKey(key), 10, 3, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE);
        c.clear(agent());
        for (uint64_t key : keys) {
            SearchAgent::HashData data;
            EXPECT_FALSE(agent().hashGet(boardWithKey(key), data)) << c.name << ", key " << key;
        }
    }
}

TEST_F(SearchAgentTest, WritesCountEveryStoreAndStartSearchResetsThem) {
    // The pointer stays good for the whole test because nothing here resizes the table.
    SearchAgent::Table* table = agent().table();
    ASSERT_NE(table, nullptr);
    // Counted from whatever is there, so the test does not depend on newGame setting the counter
    // to zero.
    const uint64_t before = table->writes;
    const Board board = boardWithKey(77);
    for (int i = 0; i < 3; ++i) agent().hashPut(board, i, i, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE);
    EXPECT_EQ(table->writes, before + 3) << "overwrites of one slot count too";

    // A real search stores, among much else, its root.
    const std::vector<std::string> first = searchToDepth(2);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().rfind("bestmove ", 0), 0u) << first.back();
    const uint64_t searched = table->writes;
    EXPECT_GT(searched, 0u);
    SearchAgent::HashData root;
    // The search ran on a copy of agent().board, which has not changed since, so its key finds the
    // root entry.
    ASSERT_TRUE(agent().hashGet(agent().board, root));
    EXPECT_EQ(root.depth, 2);

    // A depth-0 search stores nothing, so what the counter shows afterwards is the reset; the
    // slots keep the previous search's results.
    table->writes = 123456;
    // With no iteration to run there is no move to report, so the single line is the one without a
    // move.
    const std::vector<std::string> second = searchToDepth(0);
    EXPECT_EQ(second, std::vector<std::string>{"bestmove (none)"});
    EXPECT_EQ(table->writes, 0u);
    SearchAgent::HashData again;
    ASSERT_TRUE(agent().hashGet(agent().board, again));
    // startSearch resets the counter but not the slots: the root entry of depth 2 from the first
    // search is still found.
    EXPECT_EQ(again.depth, 2);
    EXPECT_FALSE(agent().searchInProgress.load());
}

TEST_F(SearchAgentTest, StartSearchCopiesTheBoardAndLimitsBeforeTheThreadRuns) {
    std::vector<std::string> lines;
    Output::setSink([&lines](const std::string& text) { lines.push_back(text); });
    agent().setPositionFromMoves("e2e4 e7e5");
    agent().searchMode = FIXED_DEPTH;
    agent().depth = 3;
    agent().startSearch();
    // What the command thread changes now belongs to the next search.
    const Board searched = agent().searchBoard;
    // The search may still be running here. If its thread read the board or the depth from the
    // agent's own fields, it could search this queen ending, or stop at depth 1, and the checks
    // below would fail.
    agent().setPositionFromFen("8/8/8/4k3/8/8/8/K6Q w - - 0 1");
    agent().depth = 1;
    agent().joinSearchThread();
    Output::setSink({});

    EXPECT_EQ(agent().limits.maxDepth, 3);
    EXPECT_TRUE(agent().limits.untimed);
    Board expected;
    expected.loadFromMoves("e2e4 e7e5");
    EXPECT_EQ(searched.getKey(), expected.getKey());
    ASSERT_FALSE(lines.empty());
    // std::count compares whole lines, so longer lines that merely begin with this text are not
    // counted.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "info depth 3"), 1) << "the search kept its own depth";
    // Fatal on failure, because the substr(9) below relies on the nine characters of "bestmove "
    // being there.
    ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    Board check = expected;
    // playMoves returns how many moves it could play, so 1 means the move is legal; it also
    // changes the board, hence the copy.
    EXPECT_EQ(check.playMoves(lines.back().substr(9)), 1) << lines.back() << " is not a move after e2e4 e7e5";
}

TEST_F(SearchAgentTest, LimitsForEachMode) {
    struct Case {
        int32_t mode;
        bool untimed, infinite;
        int32_t maxDepth;
        int64_t budget;
    };
    // The fixture's new game leaves White to move with no increments, so the time-control budget
    // is a plain share of the clock: 60000 / 35 = 1714.
    agent().whiteTime = 60000;
    agent().blackTime = 60000;
    agent().moveTime = 250;
    agent().depth = 7;
    agent().movesToGo = 0;
    // Only FIXED_DEPTH takes the agent's depth of 7. MOVES_TO_GO and SEARCH_MOVES are untimed with
    // a depth of 5, and the remaining modes go up to 80. A budget is given only where untimed is
    // false.
    const std::vector<Case> cases = {
        {TIME_CONTROL, false, false, 80, 60000 / 35},
        {FIXED_DEPTH, true, false, 7, 0},
        {MOVES_TO_GO, true, false, 5, 0},
        {MOVE_TIME, false, false, 80, 250},
        {SEARCH_MOVES, true, false, 5, 0},
        {INFINITE, true, true, 80, 0},
    };
    for (const Case& c : cases) {
        agent().searchMode = c.mode;
        const SearchAgent::SearchLimits l = agent().limitsForMode();
        EXPECT_EQ(l.untimed, c.untimed) << "mode " << c.mode;
        EXPECT_EQ(l.infinite, c.infinite) << "mode " << c.mode;
        EXPECT_EQ(l.maxDepth, c.maxDepth) << "mode " << c.mode;
        EXPECT_EQ(l.timeBudget, c.budget) << "mode " << c.mode;
    }
}

// In time control the budget is a share of the mover's clock plus its increment, capped at the
// clock less a tenth and 50, and never below 0. A positive movestogo is the divisor; otherwise the
// clock picks it: 5 below 1000, 20 below 5000, 25 below 10000, 30 below 60000, 35 below 900000 and
// 40 from there on. A fixed move time is returned as given.
TEST_F(SearchAgentTest, TimeBudget) {
    struct Case {
        const char* name;
        bool blackToMove;
        int32_t mode, wtime, winc, btime, binc, movesToGo, moveTime;
        int32_t budget;
    };
    constexpr int32_t TC = TIME_CONTROL;
    // With 1000 left and an increment of 5000, the share is 1000 / 20 = 50 and the sum 5050, but
    // the cap is 1000 - 100 - 50 = 850. With 55 left the share is 11 and the cap 55 - 5 - 50 = 0.
    // At the largest time and increment the sum does not fit in 32 bits, so it has to be formed in
    // a wider type before the cap applies.
    const std::vector<Case> cases = {
        {"even minute, white", false, TC, 60000, 0, 60000, 0, 0, 0, 60000 / 35},
        {"black 4000", true, TC, 60000, 0, 4000, 0, 0, 0, 200},
        {"black 900", true, TC, 60000, 0, 900, 0, 0, 0, 180},
        {"black 0", true, TC, 60000, 0, 0, 0, 0, 0, 0},
        {"movestogo 40", false, TC, 60000, 0, 60000, 0, 40, 0, 1500},
        {"movetime whatever the clocks", false, MOVE_TIME, 100, 9000, 100, 9000, 3, 5000, 5000},
        {"movetime 0", true, MOVE_TIME, 60000, 0, 60000, 0, 0, 0, 0},
        // The divisor rows at their edges.
        {"999", false, TC, 999, 0, 0, 0, 0, 0, 199},
        {"1000", false, TC, 1000, 0, 0, 0, 0, 0, 50},
        {"4999", false, TC, 4999, 0, 0, 0, 0, 0, 249},
        {"5000", false, TC, 5000, 0, 0, 0, 0, 0, 200},
        {"9999", false, TC, 9999, 0, 0, 0, 0, 0, 399},
        {"10000", false, TC, 10000, 0, 0, 0, 0, 0, 333},
        {"59999", false, TC, 59999, 0, 0, 0, 0, 0, 1999},
        {"899999", false, TC, 899999, 0, 0, 0, 0, 0, 25714},
        {"900000", false, TC, 900000, 0, 0, 0, 0, 0, 22500},
        // The increment is added to the share, and each side uses its own.
        {"white increment", false, TC, 60000, 1000, 60000, 0, 0, 0, 60000 / 35 + 1000},
        {"black increment", true, TC, 0, 0, 60000, 1000, 0, 0, 60000 / 35 + 1000},
        {"white ignores black's increment", false, TC, 60000, 0, 60000, 1000, 0, 0, 60000 / 35},
        {"movestogo with increment", false, TC, 60000, 500, 0, 0, 40, 0, 2000},
        {"movestogo 1 keeps the margin", false, TC, 10000, 0, 0, 0, 1, 0, 10000 - 1000 - 50},
        {"negative movestogo uses the table", false, TC, 60000, 0, 0, 0, -3, 0, 60000 / 35},
        {"huge movestogo leaves the increment", false, TC, 60000, 500, 0, 0, INT32_MAX, 0, 500},
        // Never more than the clock holds less a tenth and 50 ms.
        {"large increment, little time", false, TC, 1000, 5000, 0, 0, 0, 0, 1000 - 100 - 50},
        {"large increment, very little time", false, TC, 100, 5000, 0, 0, 0, 0, 100 - 10 - 50},
        {"little time", false, TC, 100, 0, 0, 0, 0, 0, 20},
        {"less than the margin", false, TC, 55, 0, 0, 0, 0, 0, 0},
        {"black, less than the margin with increment", true, TC, 0, 0, 50, 2000, 0, 0, 0},
        // Nonsense from outside never gives a negative budget.
        {"negative time", false, TC, -500, 0, 0, 0, 0, 0, 0},
        {"negative time, increment", false, TC, -500, 1000, 0, 0, 0, 0, 0},
        {"negative increment", false, TC, 60000, -1000, 0, 0, 0, 0, 60000 / 35 - 1000},
        {"increment eats the share", false, TC, 60000, -5000, 0, 0, 0, 0, 0},
        {"smallest increment", false, TC, 60000, INT32_MIN, 0, 0, 0, 0, 0},
        {"smallest everything", true, TC, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0},
        // Nor one that wraps.
        {"largest time", false, TC, INT32_MAX, 0, 0, 0, 0, 0, INT32_MAX / 40},
        {"largest time and increment", false, TC, INT32_MAX, INT32_MAX, 0, 0, 0, 0,
         INT32_MAX - INT32_MAX / 10 - 50},
        {"largest time, movestogo 1", true, TC, 0, 0, INT32_MAX, INT32_MAX, 1, 0, INT32_MAX - INT32_MAX / 10 - 50},
        {"largest movetime", false, MOVE_TIME, 0, 0, 0, 0, 0, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        // One white move gives Black the turn; the other branch sets the board back, since the
        // case before may have left Black to move.
        if (c.blackToMove) {
            agent().setPositionFromMoves("e2e4");
        } else {
            agent().board.setStartPosition();
        }
        agent().searchMode = c.mode;
        // The agent keeps its fields from case to case, so each case sets all of them, zeros
        // included.
        agent().whiteTime = c.wtime;
        agent().whiteIncrement = c.winc;
        agent().blackTime = c.btime;
        agent().blackIncrement = c.binc;
        agent().movesToGo = c.movesToGo;
        agent().moveTime = c.moveTime;
        EXPECT_EQ(agent().getTimeToSearch(), c.budget) << c.name;
    }
}

TEST_F(SearchAgentTest, NewGameResetsPositionAndLimitsButKeepsTheTableSize) {
    // A size other than the default, so a newGame that restored the start-up size would be
    // noticed.
    agent().resizeHash(32);
    agent().setThreadNumber(3);
    agent().setPositionFromMoves("d2d4 d7d5 c2c4");
    agent().searchMode = FIXED_DEPTH;
    // This and the values below differ from what newGame should leave, and the clock fields from
    // one another, so a field left out of the reset shows up.
    agent().depth = 9;
    agent().whiteTime = 1;
    agent().whiteIncrement = 2;
    agent().blackTime = 3;
    agent().blackIncrement = 4;
    agent().movesToGo = 5;
    agent().moveTime = 6;
    agent().hashPut(agent().board, 99, 9, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE);
    // newGame replaces the agent's board, so the played position is kept to ask for its entry
    // afterwards.
    const Board played = agent().board;

    agent().newGame();

    EXPECT_EQ(agent().searchMode, TIME_CONTROL);
    EXPECT_EQ(agent().depth, 5);
    EXPECT_EQ(agent().whiteTime, 0);
    EXPECT_EQ(agent().whiteIncrement, 0);
    EXPECT_EQ(agent().blackTime, 0);
    EXPECT_EQ(agent().blackIncrement, 0);
    EXPECT_EQ(agent().movesToGo, 0);
    EXPECT_EQ(agent().moveTime, 0);
    EXPECT_FALSE(agent().searchInProgress.load());
    EXPECT_EQ(agent().hashSize, 32);
    EXPECT_EQ(agent().threadNumber, 3);
    ASSERT_NE(agent().table(), nullptr);
    // 32 MB gives 2^20 slots, which shows that the table itself kept its size, not just the
    // hashSize field.
    EXPECT_EQ(agent().table()->entryCount, 1ULL << 20);
    Board start;
    EXPECT_EQ(agent().board.getKey(), start.getKey());
    EXPECT_EQ(agent().board.sideToMove, WHITE);
    SearchAgent::HashData data;
    EXPECT_FALSE(agent().hashGet(played, data));
    // newGame keeps the thread number, so the fixture's reset would not bring it back to 1 for
    // later tests.
    agent().setThreadNumber(1);
}

TEST_F(SearchAgentTest, ResizingReplacesTheOneTable) {
    struct Case {
        int64_t megabytes;
        int64_t hashSize;
        uint64_t slots;
    };
    // Negative sizes become 1 MB, while 0 stays 0 and still gets one slot. Slot counts are powers
    // of two, so 3 MB gives 65536 slots although hashSize keeps the 3 that was asked for.
    const std::vector<Case> cases = {
        {-5, 1, 32768}, {INT32_MIN, 1, 32768}, {0, 0, 1}, {1, 1, 32768}, {3, 3, 65536}, {16, 16, 1ULL << 19},
        {64, 64, 1ULL << 21},
    };
    for (const Case& c : cases) {
        // Something in the old table that the new one must not know.
        const Board board = boardWithKey(0xABCDEF);
        agent().hashPut(board, 1, 1, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE);
        agent().resizeHash(c.megabytes);
        EXPECT_EQ(agent().hashSize, c.hashSize) << c.megabytes << " MB";
        // A single table at index 0 shows that the old one was replaced and not kept beside the
        // new one.
        ASSERT_EQ(agent().hashTables.size(), 1u) << c.megabytes << " MB";
        EXPECT_EQ(agent().currentTable, 0u);
        // Fetched again in every round, as resizing replaces the table an earlier pointer referred
        // to.
        SearchAgent::Table* table = agent().table();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->entryCount, c.slots) << c.megabytes << " MB";
        // The mask is the slot count less one, which selects the low bits only for a power of two:
        // 32768 slots give 0x7FFF, and one slot gives 0.
        EXPECT_EQ(table->indexMask, c.slots - 1) << c.megabytes << " MB";
        EXPECT_EQ(table->memorySize, c.hashSize);
        EXPECT_EQ(table->name, "DefaultHashTable");
        SearchAgent::HashData data;
        EXPECT_FALSE(agent().hashGet(board, data)) << c.megabytes << " MB";
    }
}

TEST_F(SearchAgentTest, TheOneSlotTableStillStoresAndFinds) {
    // With one slot the index mask is 0, so every key lands in the same place and storing b drops
    // a.
    agent().resizeHash(0);
    const Board a = boardWithKey(5);
    const Board b = boardWithKey(6);
    SearchAgent::HashData data;
    ASSERT_TRUE(agent().hashPut(a, 11, 2, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE));
    EXPECT_TRUE(agent().hashGet(a, data));
    ASSERT_TRUE(agent().hashPut(b, 12, 2, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE));
    EXPECT_FALSE(agent().hashGet(a, data));
    ASSERT_TRUE(agent().hashGet(b, data));
    EXPECT_EQ(data.value, 12);
    // A whole search on it runs and moves.
    const std::vector<std::string> lines = searchToDepth(3);
    ASSERT_FALSE(lines.empty());
    Board start;
    EXPECT_EQ(start.playMoves(lines.back().substr(9)), 1) << lines.back();
}

TEST_F(SearchAgentTest, WithoutATableTheAgentSkipsIt) {
    const uint64_t saved = agent().currentTable;
    // An index one past the last table makes table() return null while the table itself stays in
    // place, so restoring the index is enough to get it back.
    agent().currentTable = agent().hashTables.size();
    EXPECT_EQ(agent().table(), nullptr);
    const Board board = boardWithKey(42);
    EXPECT_FALSE(agent().hashPut(board, 1, 1, 0, MATE_THRESHOLD, EXACT, EMPTY_MOVE));
    SearchAgent::HashData data;
    EXPECT_FALSE(agent().hashGet(board, data));
    // Neither call has a table to clear; the test only requires that they return and leave the
    // agent able to search.
    agent().clearHash();
    agent().newGame();
    // The search still runs to its best move, without probing or storing.
    const std::vector<std::string> lines = searchToDepth(2);
    // Restored before the first fatal check, so a failure cannot leave the agent without its
    // table.
    agent().currentTable = saved;
    ASSERT_FALSE(lines.empty());
    Board start;
    EXPECT_EQ(start.playMoves(lines.back().substr(9)), 1) << lines.back();
    bool hashfullOne = false;
    const std::string tail = " hashfull 1";
    for (const std::string& line : lines) {
        if (line.rfind("info nodes ", 0) != 0) continue;
        // The size is tested first so that the subtraction cannot wrap. Comparing the end of the
        // line means that a figure such as 10 or 11 does not pass for 1.
        EXPECT_TRUE(line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            << line;
        hashfullOne = true;
    }
    // Without this the loop would also pass when the search wrote no such line at all.
    EXPECT_TRUE(hashfullOne);
}

}  // namespace
