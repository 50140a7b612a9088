#include "tarnwick/agent/search_agent.h"

#include <sys/resource.h>

#include <cstring>

#include "tarnwick/search/simple_pv_search.h"
#include "common/output.h"

SearchAgent* SearchAgent::instance = nullptr;

SearchAgent::SearchAgent()
    : board(),
      searchMode(TIME_CONTROL),
      searchInProgress(false),
      hashSize(64),
      threadNumber(1),
      whiteTime(0),
      whiteIncrement(0),
      blackTime(0),
      blackIncrement(0),
      depth(5),
      movesToGo(0),
      moveTime(0),
      currentTable(0),
      hashTables(),
      searchBoard(),
      limits(),
      searchThreadHandle(),
      searchThreadRunning(false) {
    createHashTable();
}

void SearchAgent::createHashTable() {
    hashTables.push_back(new Table(hashSize, "DefaultHashTable"));
}

void SearchAgent::resizeHash(int64_t megabytes) {
    // A negative size would make the sizing meaningless; it is raised to the smallest announced
    // size. Zero stays zero: the one-slot table.
    if (megabytes < 0) megabytes = 1;
    stopAndWait();
    hashSize = megabytes;
    if (currentTable < hashTables.size() && hashTables[currentTable] != nullptr) {
        delete hashTables[currentTable];
    }
    hashTables.clear();
    createHashTable();
}

void SearchAgent::clearHash() {
    stopAndWait();
    if (Table* t = table()) t->clear();
}

void SearchAgent::setPositionFromFen(const std::string& fen) {
    std::string text = fen;
    board.loadFromFen(text);
}

void SearchAgent::setPositionFromMoves(const std::string& moves) {
    std::string text = moves;
    board.loadFromMoves(text);
}

void SearchAgent::newGame() {
    stopAndWait();
    board.setStartPosition();
    if (Table* t = table()) t->clear();
    searchMode = TIME_CONTROL;
    whiteTime = 0;
    whiteIncrement = 0;
    blackTime = 0;
    blackIncrement = 0;
    depth = 5;
    movesToGo = 0;
    moveTime = 0;
    searchInProgress.store(false, std::memory_order_relaxed);
}

void SearchAgent::stopSearch() {
    searchInProgress.store(false, std::memory_order_relaxed);
}

void SearchAgent::stopAndWait() {
    stopSearch();
    joinSearchThread();
}

void SearchAgent::joinSearchThread() {
    if (searchThreadRunning) {
        pthread_join(searchThreadHandle, nullptr);
        searchThreadRunning = false;
    }
}

void SearchAgent::releaseTables() {
    stopAndWait();
    if (currentTable < hashTables.size() && hashTables[currentTable] != nullptr) {
        delete hashTables[currentTable];
    }
    hashTables.clear();
}

SearchAgent::SearchLimits SearchAgent::limitsForMode() {
    SearchLimits l;
    switch (searchMode) {
        case TIME_CONTROL:
        case MOVE_TIME:
            l.untimed = false;
            l.timeBudget = getTimeToSearch();
            break;
        case FIXED_DEPTH:
            l.maxDepth = depth;
            break;
        case MOVES_TO_GO:
        case SEARCH_MOVES:
            l.maxDepth = 5;
            break;
        case INFINITE:
            l.infinite = true;
            break;
        default:
            break;
    }
    return l;
}

void SearchAgent::startSearch() {
    if (searchInProgress.load(std::memory_order_relaxed)) {
        Output::line("Search in progress...");
        return;
    }
    // The previous search has cleared the flag and is at most writing its last line: wait for
    // it, so each go gets its own thread and finished threads never pile up.
    joinSearchThread();
    searchInProgress.store(true, std::memory_order_relaxed);
    if (Table* t = table()) t->writes = 0;
    // Everything the thread reads from the agent is copied here, on the command thread, so
    // later commands cannot change it under the search.
    searchBoard = board;
    limits = limitsForMode();
    pthread_attr_t attributes;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attributes, searchStackBytes()) == 0 &&
                  pthread_create(&searchThreadHandle, &attributes, searchThread, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        searchInProgress.store(false, std::memory_order_relaxed);
        Output::line("info string could not start the search thread");
        Output::line("bestmove (none)");
        return;
    }
    searchThreadRunning = true;
}

int32_t SearchAgent::getTimeToSearch() {
    if (searchMode == MOVE_TIME) return moveTime;
    const bool white = board.sideToMove == WHITE;
    const int64_t time = white ? whiteTime : blackTime;
    const int64_t increment = white ? whiteIncrement : blackIncrement;
    int64_t divisor;
    if (movesToGo > 0) {
        divisor = movesToGo;
    } else if (time < 1000) {
        divisor = 5;
    } else if (time < 5000) {
        divisor = 20;
    } else if (time < 10000) {
        divisor = 25;
    } else if (time < 60000) {
        divisor = 30;
    } else if (time < 900000) {
        divisor = 35;
    } else {
        divisor = 40;
    }
    int64_t budget = time / divisor + increment;
    // Never plan to use what the clock does not hold: keep a tenth of it and 50 ms back for the
    // interface and the process, so a large increment cannot make the engine lose on time.
    const int64_t ceiling = time - time / 10 - 50;
    if (budget > ceiling) budget = ceiling;
    if (budget < 0) budget = 0;
    return static_cast<int32_t>(budget);
}

void* searchThread(void* agentPointer) {
    SearchAgent* agent = static_cast<SearchAgent*>(agentPointer);
    SimplePVSearch search(agent);
    search.untimed = agent->limits.untimed;
    search.infinite = agent->limits.infinite;
    search.maxDepth = agent->limits.maxDepth;
    if (!agent->limits.untimed) search.timeBudget = agent->limits.timeBudget;
    search.run();
    return nullptr;
}

namespace {

// The deepest recursion: the principal-variation search down to ply 30 (beyond ply 29 a node
// returns its static score), and below its horizon the capture search, 30 plies and the call
// that stops at the limit.
constexpr size_t DEEPEST_FRAMES = 31 + 31;
// Each of those frames holds a move list, two principal-variation lines and an undo record
// (about 24 KB); the rest of a frame is small. Twice that for what the compiler or a sanitizer
// adds, and a megabyte for the root, the evaluation and the output below the deepest node.
constexpr size_t FRAME_BYTES = sizeof(MoveIterator) + 2 * sizeof(PvLine) + sizeof(MoveBackup) + 1024;
constexpr size_t SEARCH_STACK_BYTES = 2 * DEEPEST_FRAMES * FRAME_BYTES + (size_t{1} << 20);

}  // namespace

size_t searchStackBytes() {
    // A thread's stack is only reserved address space until it is used. Where the stack limit
    // is larger (the size threads got by default), that stays the size.
    size_t bytes = SEARCH_STACK_BYTES;
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > bytes) {
        bytes = limit.rlim_cur > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
    }
    const size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

bool runOnSearchStack(void* (*function)(void*), void* argument) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, searchStackBytes()) == 0 &&
                         pthread_create(&thread, &attributes, function, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}
