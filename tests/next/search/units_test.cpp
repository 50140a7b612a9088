// The pieces of tarnwick-next below the protocol: number parsing of the command reader, the
// static exchange evaluation and the check test, the transposition table and the time manager.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "support/go_test_util.h"
#include "board/legal_moves.h"
#include "next/board/check.h"
#include "next/board/see.h"
#include "next/search/limits.h"
#include "next/search/move_picker.h"
#include "next/search/params.h"
#include "next/time/time_manager.h"
#include "next/tt/transposition_table.h"
#include "next/uci/tokens.h"

// The table test asks for a size no machine has; under the sanitizers the allocator must refuse
// it by returning null, as the plain allocator does, rather than report it.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using next::parseInteger;

TEST(NextTokens, WordsAndNumbersFromAnyText) {
    EXPECT_EQ(next::tokenize("  go\twtime 10 \r\n").size(), 3u);
    EXPECT_TRUE(next::tokenize("").empty());
    EXPECT_EQ(parseInteger("42"), 42);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(parseInteger("-99999999999999999999999"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(parseInteger("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    for (const char* bad : {"", "-", "12a", "a12", "1 2", "0x10"}) EXPECT_FALSE(parseInteger(bad)) << bad;
}

struct SeeCase {
    const char* fen;
    const char* move;
    int32_t threshold;
    bool expected;
};

TEST(NextSee, ExchangesAreCountedToTheEnd) {
    const SeeCase cases[] = {
        // Pawn takes an undefended knight.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 300, true},
        // Rook takes a pawn defended by a pawn: loses the exchange.
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, false},
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400, true},
        // Knight takes a pawn defended once, attacked twice: N for P then P for... loses.
        {"4k3/8/4p3/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5", 0, false},
        // Queen behind the rook (x-ray) wins the defended pawn race: R takes, recaptured,
        // Q takes back, no further defender.
        {"3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 0, true},
        // Quiet move to an attacked square loses the piece.
        {"4k3/8/8/2p5/8/8/8/1N2K3 w - - 0 1", "b1d2", 0, true},
        {"4k3/8/2p5/8/8/8/8/1N2K3 w - - 0 1", "b1a3", 0, true},
        {"4k3/8/8/2p5/8/8/8/2N1K3 w - - 0 1", "c1b3", 0, true},
        {"4k3/8/8/8/2p5/8/8/2N1K3 w - - 0 1", "c1d3", 0, false},
        // En passant wins a pawn.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, true},
    };
    tarnwick_test::initBoardKeys();
    for (const SeeCase& c : cases) {
        Board board;
        board.loadFromFen(c.fen);
        Move move;
        const std::string text = c.move;
        ASSERT_TRUE(board.findLegalMove(parseSquare(text, 0), parseSquare(text, 2), EMPTY, move)) << c.fen;
        EXPECT_EQ(next::seeAtLeast(board, move, c.threshold), c.expected) << c.fen << " " << c.move;
    }
}

// Whether a move checks, worked out before it is made, against making it: every legal move of
// a walk three plies deep from positions with discovered checks from every slider, en passant
// across the king's rank and diagonal, checking promotions and under-promotions, and castling
// whose rook checks; and the answer from the squares worked out once a node, the same.
TEST(NextCheck, GivesCheckAgreesWithTheMoveMade) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1",
        "8/5k2/8/3pP3/8/1B6/8/4K3 w - d6 0 1",
        "3k4/1P1P4/8/8/3Q4/8/8/R3K2R w KQ - 0 1",
        "2r1k3/1P6/8/3N4/4B3/1K2R3/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
        "r3k2r/8/8/8/8/8/8/5K2 b kq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    tarnwick_test::initBoardKeys();
    struct Walk {
        int checks = 0;
        void run(Board& board, int depth) {
            const LegalMoves legal(board);
            for (const Move& move : legal) {
                const bool predicted = next::givesCheck(board, move);
                EXPECT_EQ(next::givesCheck(board, next::checkSquares(board), move), predicted)
                    << moveToString(move) << " in " << board.toFen(1);
                MoveBackup backup;
                board.doMove(move, backup);
                const bool checked = board.isAttacked(board.sideToMove, KING);
                checks += checked ? 1 : 0;
                EXPECT_EQ(predicted, checked) << moveToString(move) << " leads to " << board.toFen(1);
                if (depth > 1 && !testing::Test::HasFailure()) run(board, depth - 1);
                board.undoMove(backup);
            }
        }
    };
    for (const char* fen : fens) {
        Board board;
        board.loadFromFen(fen);
        Walk walk;
        walk.run(board, 3);
        EXPECT_GT(walk.checks, 0) << fen;
        if (testing::Test::HasFailure()) break;
    }
}

TEST(NextTable, StoresProbesAndRejectsOtherKeys) {
    next::TranspositionTable table;
    ASSERT_TRUE(table.resize(1));
    const uint64_t key = 0x123456789abcdef0ULL;
    table.store(key, 0x0abc, -31000, 55, 7, next::BOUND_LOWER);
    next::TTHit hit{};
    ASSERT_TRUE(table.probe(key, hit));
    EXPECT_EQ(hit.move, 0x0abc);
    EXPECT_EQ(hit.score, -31000);
    EXPECT_EQ(hit.eval, 55);
    EXPECT_EQ(hit.depth, 7);
    EXPECT_EQ(hit.bound, next::BOUND_LOWER);
    EXPECT_FALSE(table.probe(key ^ (uint64_t(1) << 40), hit));
    table.clear();
    EXPECT_FALSE(table.probe(key, hit));
    // A size no machine has is refused and the old table stays in use.
    EXPECT_FALSE(table.resize(next::TranspositionTable::MAX_MEGABYTES));
    table.store(key, 1, 2, 3, 4, next::BOUND_EXACT);
    EXPECT_TRUE(table.probe(key, hit));
}

// Threads writing different data under colliding keys: any entry a reader accepts must be
// one that some writer stored whole under that key, never a mix of two.
TEST(NextTable, EntriesWrittenConcurrentlyAreNeverMixed) {
    next::TranspositionTable table;
    ASSERT_TRUE(table.resize(1));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    auto writer = [&](uint64_t seed) {
        for (int i = 0; i < 200000; ++i) {
            const uint64_t key = (uint64_t(i % 8) << 32) | 5;  // same bucket, four keys per way
            const int16_t tag = static_cast<int16_t>((key >> 32) * 100 + seed);
            table.store(key, static_cast<uint16_t>(tag), tag, tag, 3, next::BOUND_EXACT);
        }
    };
    auto reader = [&] {
        next::TTHit hit{};
        while (!done.load()) {
            for (uint64_t k = 0; k < 8; ++k) {
                const uint64_t key = (k << 32) | 5;
                if (table.probe(key, hit)) {
                    if (hit.score != hit.eval || static_cast<uint16_t>(hit.score) != hit.move ||
                        hit.score / 100 != static_cast<int>(k)) {
                        ++bad;
                    }
                }
            }
        }
    };
    std::thread r(reader);
    std::thread w1(writer, 1), w2(writer, 2);
    w1.join();
    w2.join();
    done = true;
    r.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(NextTime, LimitsStayInsideTheClock) {
    struct Case {
        int64_t time, inc;
        int32_t movesToGo;
    } cases[] = {{10000, 100, 0}, {60000, 1000, 0}, {1000, 10, 0}, {2000, 0, 0}, {60000, 0, 40},
                 {100, 0, 1},     {30, 0, 0},       {0, 0, 0},     {5, 1000, 0}, {100000000, 0, 0}};
    for (const Case& c : cases) {
        next::SearchLimits limits;
        limits.time[WHITE] = c.time;
        limits.increment[WHITE] = c.inc;
        limits.movesToGo = c.movesToGo;
        next::TimeManager tm;
        tm.start(limits, WHITE, 30, 40);
        EXPECT_TRUE(tm.timed());
        EXPECT_GE(tm.softLimit(), 1);
        EXPECT_LE(tm.softLimit(), tm.hardLimit());
        EXPECT_LE(tm.hardLimit(), std::max<int64_t>(1, c.time - 30)) << c.time << "+" << c.inc;
        if (c.movesToGo == 0 && c.time >= 1000) {
            EXPECT_LE(tm.hardLimit(), c.time / 3) << c.time;
        }
    }
}

// After a few iterations with the same best move the search ends early; while the best move
// changes it goes on, at the same moment of the same clock.
TEST(NextTime, SettledBestMoveStopsSoonerThanAChangingOne) {
    next::SearchLimits limits;
    limits.time[WHITE] = 100000;
    next::TimeManager probe;
    probe.start(limits, WHITE, 30, 40);
    const int64_t soft = probe.softLimit();
    ASSERT_GT(soft, 1000);
    // Half the soft limit is gone: past the start threshold of a settled move's shortened
    // limit, well before that of an unsettled one.
    limits.start = next::Clock::now() - std::chrono::milliseconds(soft / 2);

    next::TimeManager settled;
    settled.start(limits, WHITE, 30, 40);
    bool stop = false;
    for (int depth = 1; depth <= 10 && !stop; ++depth) stop = settled.stopAfterIteration(depth, depth == 1, 20, 1);
    EXPECT_TRUE(stop);

    next::TimeManager changing;
    changing.start(limits, WHITE, 30, 40);
    for (int depth = 1; depth <= 10; ++depth) EXPECT_FALSE(changing.stopAfterIteration(depth, true, 20, 1)) << depth;

    // Untimed searches never stop for the clock.
    next::TimeManager untimed;
    untimed.start(next::SearchLimits{}, WHITE, 30, 40);
    for (int depth = 1; depth <= 10; ++depth) EXPECT_FALSE(untimed.stopAfterIteration(depth, false, 20, 100000));
}

// A tuner moves each parameter within its range: the default must lie inside it, and names
// must be unique, since they become option names.
TEST(NextParams, DefaultsLieInTheirRangesUnderUniqueNames) {
    std::set<std::string> names;
    for (const next::param::Info& p : next::param::TABLE) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_LT(p.min, p.max) << p.name;
        EXPECT_GE(p.value, p.min) << p.name;
        EXPECT_LE(p.value, p.max) << p.name;
    }
    EXPECT_EQ(next::param::set("LmrBase", 80), next::param::TUNABLE);
    EXPECT_FALSE(next::param::set("NoSuchParameter", 1));
    next::param::set("LmrBase", 75);
}

}  // namespace
