// The search threads of tarnwick-next in process: they stay the same from search to search,
// and a pool whose threads cannot be started still answers every kind of search, without
// waiting for a "stop" that nothing could read.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "board/board.h"
#include "next/search/thread_pool.h"

namespace {

std::set<std::string> processThreads() {
    std::set<std::string> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') ids.insert(e->d_name);
    }
    closedir(dir);
    return ids;
}

// Runs the work on a thread of its own and fails (ending the test run, since a hung search
// cannot be taken back) if it does not end within the time.
void withinSeconds(int seconds, const std::function<void()>& work, const std::string& what) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    runner.join();
}

bool legalHere(const Board& position, const Move& m) {
    Board board = position;
    Move found;
    return m.from != NO_SQUARE && board.findLegalMove(m.from, m.to, m.promotionPiece, found);
}

const char* const POSITION = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3";

TEST(NextThreads, TheSameThreadsServeEverySearch) {
    if (processThreads().empty()) GTEST_SKIP() << "no /proc/self/task";
    next::ThreadPool pool;
    pool.setThreadCount(3);
    Board board;
    board.loadFromFen(POSITION);
    const std::set<std::string> before = processThreads();
    for (int i = 0; i < 4; ++i) {
        next::SearchLimits limits;
        limits.depth = 5 + i;
        pool.start(board, std::vector<uint64_t>(1, board.key), limits, next::SearchSettings());
        pool.wait();
        EXPECT_TRUE(legalHere(board, pool.result().best));
        EXPECT_EQ(processThreads(), before) << "after search " << i;
    }
    pool.setThreadCount(3);
    EXPECT_EQ(processThreads(), before);
    pool.setThreadCount(2);
    EXPECT_EQ(processThreads().size() + 1, before.size());
}

// With no thread to search on, each form of go ends by itself with a legal move; once a
// thread can be started again, searches are held for "stop" as before.
TEST(NextThreads, WithoutASearchThreadEveryGoStillAnswers) {
    next::ThreadPool::failThreadStartsForTesting(1000000);
    next::ThreadPool pool;
    Board board;
    board.loadFromFen(POSITION);
    struct Case {
        const char* name;
        std::function<void(next::SearchLimits&)> set;
    } cases[] = {
        {"infinite", [](next::SearchLimits& l) { l.infinite = true; }},
        {"ponder", [](next::SearchLimits& l) { l.ponder = true; }},
        {"ponder with a clock", [](next::SearchLimits& l) {
             l.ponder = true;
             l.time[BLACK] = 2000;
         }},
        {"bare", [](next::SearchLimits&) {}},
        {"deep", [](next::SearchLimits& l) { l.depth = 100; }},
        {"mate", [](next::SearchLimits& l) { l.mate = 30; }},
        {"clock", [](next::SearchLimits& l) {
             l.time[WHITE] = l.time[BLACK] = 1000;
         }},
    };
    for (const Case& c : cases) {
        next::SearchLimits limits;
        c.set(limits);
        withinSeconds(
            60,
            [&] {
                pool.start(board, std::vector<uint64_t>(1, board.key), limits, next::SearchSettings());
                pool.wait();
            },
            c.name);
        EXPECT_TRUE(legalHere(board, pool.result().best)) << c.name;
    }

    // Helpers that cannot be started leave a pool of the threads that could.
    next::ThreadPool::failThreadStartsForTesting(0);
    pool.setThreadCount(1);
    next::ThreadPool::failThreadStartsForTesting(2);
    pool.setThreadCount(4);
    EXPECT_EQ(pool.threadCount(), 1);
    next::ThreadPool::failThreadStartsForTesting(0);

    next::SearchLimits infinite;
    infinite.infinite = true;
    withinSeconds(
        60,
        [&] {
            pool.start(board, std::vector<uint64_t>(1, board.key), infinite, next::SearchSettings());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pool.stop();
            pool.wait();
        },
        "infinite search on a thread");
    EXPECT_TRUE(legalHere(board, pool.result().best));
}

}  // namespace
