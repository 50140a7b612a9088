// The three entry points that the fuzzers drive and that the regression test replays: a FEN
// text, a move list, and a whole command session. Each returns an empty text when every check
// held, or a description of the first one that failed. Header-only, so the fuzzers (built with
// clang) and the normal test suite (built with the project's compiler) share one copy.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "tarnwick/eval/evaluator.h"
#include "board/move_list.h"
#include "tarnwick/search/search_runner.h"
#include "tarnwick/search/simple_pv_search.h"
#include "tarnwick/uci/engine.h"
#include "common/output.h"
#include "common/string_util.h"
#include "tarnwick/uci/uci.h"

namespace tarnwick_fuzz {

// Keys, agent and a small table exist once per process, as they do once per engine run. The
// small table keeps a run's memory low; searches here are shallow.
inline SearchAgent& engineCore() {
    static const bool started = [] {
        startEngineCore();
        SearchAgent::getInstance().resizeHash(1);
        return true;
    }();
    (void)started;
    return SearchAgent::getInstance();
}

inline std::string squareName(Square s) {
    if (s >= A1 && s <= H8) return squareToString[s];
    return "square " + std::to_string(s);
}

// Everything a Board keeps must agree with everything else it keeps. Empty when it does.
inline std::string boardFault(const Board& b) {
    if (b.sideToMove != WHITE && b.sideToMove != BLACK) return "side to move " + std::to_string(b.sideToMove);
    if (b.enPassant != NO_SQUARE && (b.enPassant < A1 || b.enPassant > H8)) {
        return "en-passant " + std::to_string(b.enPassant);
    }
    if (b.moveCounter < 0 || b.moveCounter >= KEY_HISTORY_SIZE) return "move counter " + std::to_string(b.moveCounter);
    for (int c = 0; c < 2; ++c) {
        if (b.castleRights[c] < NO_CASTLE || b.castleRights[c] > BOTH_SIDE_CASTLE) {
            return "castle rights " + std::to_string(b.castleRights[c]);
        }
    }
    Bitboard byColor[2] = {0, 0};
    Bitboard seen = 0;
    for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
        if (b.pieces[p] & seen) return "two pieces on one square (piece " + std::to_string(p) + ")";
        seen |= b.pieces[p];
        byColor[pieceColor[p]] |= b.pieces[p];
    }
    if (byColor[WHITE] != b.colorPieces[WHITE] || byColor[BLACK] != b.colorPieces[BLACK]) {
        return "colour sets disagree with piece sets";
    }
    for (Square s = A1; s <= H8; ++s) {
        const Piece p = b.squares[s];
        if (p < WHITE_PAWN || p > EMPTY) return "square " + squareName(s) + " holds code " + std::to_string(p);
        const bool inSets = (seen & squareToBitboard[s]) != 0;
        if (p == EMPTY ? inSets : (b.pieces[p] & squareToBitboard[s]) == 0) {
            return "square array and piece sets disagree on " + squareName(s);
        }
    }
    if (b.key != b.generateKey()) return "incremental key differs from the key computed afresh";
    return std::string();
}

// What make and take-back must restore. The history beyond the current move is scratch space.
inline std::string sameBoardFault(const Board& actual, const Board& expected) {
    if (actual.key != expected.key) return "key";
    if (std::memcmp(actual.pieces, expected.pieces, sizeof actual.pieces) != 0) return "piece sets";
    if (std::memcmp(actual.squares, expected.squares, sizeof actual.squares) != 0) return "squares";
    if (std::memcmp(actual.colorPieces, expected.colorPieces, sizeof actual.colorPieces) != 0) return "colour sets";
    for (int c = 0; c < 2; ++c) {
        if (actual.castleRights[c] != expected.castleRights[c]) return "castle rights";
        if (actual.hasCastled[c] != expected.hasCastled[c]) return "castled flags";
    }
    if (actual.enPassant != expected.enPassant) return "en-passant square";
    if (actual.sideToMove != expected.sideToMove) return "side to move";
    if (actual.moveCounter != expected.moveCounter) return "move counter";
    if (actual.halfMoveClock != expected.halfMoveClock) return "half-move clock";
    for (int i = 0; i <= expected.moveCounter && i < KEY_HISTORY_SIZE; ++i) {
        if (actual.keyHistory[i] != expected.keyHistory[i]) return "key history at " + std::to_string(i);
    }
    return std::string();
}

// Makes and takes back every pseudo-legal move and the null move, checking the board after
// each step. Also evaluates the position.
inline std::string makeUnmakeFault(Board& board) {
    if (std::string f = boardFault(board); !f.empty()) return "position: " + f;
    const Board before = board;
    MoveIterator moves;
    board.generateCaptures(moves, board.sideToMove);
    board.generateNonCaptures(moves, board.sideToMove);
    if (moves.list->size > MOVE_LIST_CAPACITY) return "move list size past its capacity";
    while (Move* m = moves.next()) {
        const std::string name = moveToString(*m);
        if (m->from < A1 || m->from > H8 || m->to < A1 || m->to > H8) return "generated move off the board";
        MoveBackup backup;
        board.doMove(*m, backup);
        if (std::string f = boardFault(board); !f.empty()) return "after " + name + ": " + f;
        board.undoMove(backup);
        if (std::string f = sameBoardFault(board, before); !f.empty()) return "undo of " + name + " changed the " + f;
    }
    MoveBackup backup;
    board.doNullMove(backup);
    if (std::string f = boardFault(board); !f.empty()) return "after the null move: " + f;
    board.undoNullMove(backup);
    if (std::string f = sameBoardFault(board, before); !f.empty()) return "undo of the null move changed the " + f;

    Evaluator evaluator;
    const int32_t value = evaluator.evaluate(board);
    (void)value;
    if (std::string f = sameBoardFault(board, before); !f.empty()) return "evaluation changed the " + f;
    return std::string();
}

// The move of a "bestmove" line must be a legal move of the position searched, and "(none)"
// must stand exactly for a position without one.
inline std::string bestMoveFault(const Board& searched, const std::string& line, bool noneExpected = false) {
    const std::string prefix = "bestmove ";
    if (line.compare(0, prefix.size(), prefix) != 0) return "not a bestmove line: " + line;
    const std::string move = line.substr(prefix.size());
    Board probe = searched;
    const bool anyLegal = probe.hasLegalMove();
    if (move == "(none)") {
        if (anyLegal && !noneExpected) return "\"" + line + "\" in a position with a legal move";
        return std::string();
    }
    if (noneExpected) return "\"" + line + "\" where no move was searched";
    if (!anyLegal) return "\"" + line + "\" in a position without a legal move";
    if (move.find(' ') != std::string::npos || probe.playMoves(move) != 1) return "\"" + line + "\" is not legal here";
    return std::string();
}

// Dense set-up positions (a dozen queens, walls of pawns that capture each other) make even a
// depth-1 search run for seconds, minutes under the sanitizers: the capture search has little
// but captures to try. The clock cannot end a first iteration, which always runs to its end, but
// the engine still answers "stop" at once. So every search here gets a time budget and, once it
// is spent, "stop", as an interface would send; the move it is left with must be legal.
constexpr int64_t SEARCH_BUDGET_MS = 50;

// The search on this thread, with the stop flag cleared from another once the budget is spent
// (again and again until the search returns, so that no start of the search can miss it).
inline SearchRun searchStoppedAfterBudget(const Board& board, int32_t depth) {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread stopper([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (finished.wait_for(guard, std::chrono::milliseconds(SEARCH_BUDGET_MS), [&] { return done; })) return;
        while (!finished.wait_for(guard, std::chrono::milliseconds(1), [&] { return done; })) {
            SearchAgent::getInstance().searchInProgress.store(false, std::memory_order_relaxed);
        }
    });
    SearchRun run = runSearchSync(board, depth, SEARCH_BUDGET_MS);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    finished.notify_one();
    stopper.join();
    return run;
}

// A shallow search of the position: exactly one best move, and a legal one.
inline std::string searchFault(const Board& board, int32_t depth) {
    engineCore();
    const SearchRun run = searchStoppedAfterBudget(board, depth);
    int bestMoves = 0;
    std::string last;
    for (const std::string& line : run.lines) {
        if (line.compare(0, 9, "bestmove ") == 0) {
            ++bestMoves;
            last = line;
        }
    }
    if (bestMoves != 1) return std::to_string(bestMoves) + " bestmove lines from one search";
    if (run.lines.back() != last) return "lines after the bestmove line";
    if (std::string f = bestMoveFault(board, last); !f.empty()) return "depth " + std::to_string(depth) + ": " + f;
    return std::string();
}

// ---------------------------------------------------------------------------------------------
// Target 1: any text as a FEN; then generation, make/take-back, evaluation and a shallow search.

inline std::string runFenCase(const std::string& text) {
    engineCore();
    Board board;
    board.loadFromFen(text);
    if (std::string f = makeUnmakeFault(board); !f.empty()) return f;
    // One ply further: castling, en passant and promotion states made by a move, not read from
    // the text, meet every reply.
    {
        const Board root = board;
        MoveIterator moves;
        board.generateCaptures(moves, board.sideToMove);
        board.generateNonCaptures(moves, board.sideToMove);
        while (Move* m = moves.next()) {
            MoveBackup backup;
            board.doMove(*m, backup);
            if (!board.isAttacked(root.sideToMove, KING)) {
                if (std::string f = makeUnmakeFault(board); !f.empty()) return "after " + moveToString(*m) + ": " + f;
            }
            board.undoMove(backup);
        }
        if (std::string f = sameBoardFault(board, root); !f.empty()) return "two plies changed the " + f;
    }
    // The same text read for Chess960, where castling starts from any squares and is made as
    // the king taking its own rook.
    {
        Board chess960;
        chess960.loadFromFen(text, CastlingMode::CHESS960);
        if (std::string f = makeUnmakeFault(chess960); !f.empty()) return "read as Chess960: " + f;
    }
    // Depth 2 on every other input keeps the runs fast while still reaching the child nodes.
    const int32_t depth = 1 + static_cast<int32_t>(text.size() % 2);
    return searchFault(board, depth);
}

// ---------------------------------------------------------------------------------------------
// Target 2: any text as a move list, from the start position and, when the text has a first
// line, from that line read as a FEN.

inline std::string movesFault(const Board& start, const std::string& moves) {
    Board board = start;
    const int played = board.playMoves(moves);
    if (played < 0) return "negative move count";
    if (std::string f = makeUnmakeFault(board); !f.empty()) return "after " + std::to_string(played) + " moves: " + f;
    // Playing the same text again from the same start must reach the same position.
    Board again = start;
    if (again.playMoves(moves) != played) return "replay played a different number of moves";
    if (std::string f = sameBoardFault(again, board); !f.empty()) return "replay differs in the " + f;
    return searchFault(board, 1);
}

inline std::string runMoveListCase(const std::string& text) {
    engineCore();
    Board fromStart;
    fromStart.loadFromMoves(text);
    if (std::string f = boardFault(fromStart); !f.empty()) return "loadFromMoves: " + f;
    Board start;
    if (std::string f = movesFault(start, text); !f.empty()) return "from the start position: " + f;
    const size_t feed = text.find('\n');
    if (feed != std::string::npos) {
        Board set;
        set.loadFromFen(text.substr(0, feed));
        if (std::string f = movesFault(set, text.substr(feed + 1)); !f.empty()) return "from the FEN line: " + f;
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------------
// Target 3: any bytes as the lines of a session, through the command loop.
//
// The session runs the loop of runEngine (read a line, execute it, until "quit" or the end of
// the input) without the core start-up and shutdown, which happen once per process. Lines
// that would make a run slow are rewritten: "go" lines whose search would not end quickly by
// itself, "test" (a benchmark of seconds), and "Hash" sizes above a few megabytes. A search is
// awaited before the next line is read, as an interface waits for "bestmove", except when the
// next line is "stop", so that stopping a running search is exercised too.

constexpr int32_t SESSION_MAX_DEPTH = 2;
constexpr int64_t SESSION_MAX_BUDGET_MS = 20;
constexpr int32_t SESSION_MAX_HASH_MB = 4;

struct SessionLine {
    std::string text;     // as the loop will read it (maybe rewritten)
    bool waitForSearch;   // await the search a go on this line starts
};

inline int32_t sessionCommand(const std::string& raw) {
    std::string collapsed = raw;
    StringUtil::collapseBlanks(collapsed);
    return Uci::classify(collapsed);
}

inline std::vector<SessionLine> prepareSession(const std::string& bytes, SearchAgent& agent) {
    std::vector<std::string> raw;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t feed = bytes.find('\n', start);
        if (feed == std::string::npos) feed = bytes.size();
        raw.push_back(bytes.substr(start, feed - start));
        start = feed + 1;
    }
    std::vector<SessionLine> lines;
    for (size_t i = 0; i < raw.size(); ++i) {
        std::string text = raw[i];
        std::string collapsed = text;
        StringUtil::collapseBlanks(collapsed);
        const int32_t command = Uci::classify(collapsed);
        const bool stopFollows = i + 1 < raw.size() && sessionCommand(raw[i + 1]) == STOP;
        if (command == TEST) {
            text = "none";
        } else if (command == SETOPTION) {
            const std::string name = StringUtil::getMiddleString(collapsed, "setoption name ", " value");
            const int32_t value = StringUtil::toInt(StringUtil::getStringAfter(collapsed, "value "));
            if (name == "Hash" && value > SESSION_MAX_HASH_MB) {
                text = "setoption name Hash value " + std::to_string(SESSION_MAX_HASH_MB);
            }
        } else if (command == GO) {
            // The limits this line gives, read by the engine's own reader into a scratch copy of
            // the fields it writes; execute reads them again from the line.
            const int32_t savedMode = agent.searchMode;
            const int32_t saved[7] = {agent.whiteTime, agent.whiteIncrement, agent.blackTime, agent.blackIncrement,
                                      agent.depth,     agent.movesToGo,      agent.moveTime};
            Uci::readGoLimits(collapsed, agent);
            const int32_t mode = agent.searchMode;
            const int32_t depth = agent.depth;
            const int32_t moveTime = agent.moveTime;
            const int32_t times[2] = {agent.whiteTime, agent.blackTime};
            agent.searchMode = savedMode;
            agent.whiteTime = saved[0];
            agent.whiteIncrement = saved[1];
            agent.blackTime = saved[2];
            agent.blackIncrement = saved[3];
            agent.depth = saved[4];
            agent.movesToGo = saved[5];
            agent.moveTime = saved[6];
            bool quick = false;
            if (mode == FIXED_DEPTH) quick = depth <= SESSION_MAX_DEPTH;
            // The budget is at most the clock value of either side (or the move time).
            if (mode == MOVE_TIME) quick = moveTime <= SESSION_MAX_BUDGET_MS;
            if (mode == TIME_CONTROL) quick = std::max(times[0], times[1]) <= SESSION_MAX_BUDGET_MS;
            if (mode == INFINITE) quick = stopFollows;
            if (!quick) text = "go depth " + std::to_string(SESSION_MAX_DEPTH);
        }
        lines.push_back({text, command == GO && !stopFollows});
    }
    return lines;
}

// Waits for the running search as an interface waits for "bestmove", and like a patient one
// sends "stop" when it takes too long.
inline void awaitSearch(SearchAgent& agent) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(SEARCH_BUDGET_MS);
    while (agent.searchInProgress.load() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    agent.stopAndWait();
}

// One search the session started and what its position was.
struct StartedSearch {
    Board position;
    bool noneExpected;  // a depth limit below 1 searches nothing
};

inline std::string runSessionCase(const std::string& bytes) {
    SearchAgent& agent = engineCore();
    agent.stopAndWait();
    const std::vector<SessionLine> lines = prepareSession(bytes, agent);
    std::string script;
    for (const SessionLine& l : lines) script += l.text + "\n";

    std::vector<std::string> output;
    std::mutex outputLock;
    Output::setSink([&](const std::string& text) {
        std::lock_guard<std::mutex> guard(outputLock);
        output.push_back(text);
    });
    auto count = [&](const std::string& text) {
        std::lock_guard<std::mutex> guard(outputLock);
        return std::count(output.begin(), output.end(), text);
    };

    Uci& uci = Uci::getInstance();
    uci.setOptions(createEngineOptions());
    std::istringstream in(script);
    std::vector<StartedSearch> started;
    int readyAsked = 0;
    size_t index = 0;
    int32_t command;
    do {
        const auto refusedBefore = count("Search in progress...");
        command = uci.readCommand(in);
        uci.execute();
        const bool isLine = index < lines.size();
        if (command == ISREADY) ++readyAsked;
        if (command == GO && count("Search in progress...") == refusedBefore) {
            const SearchAgent::SearchLimits& l = agent.limits;
            started.push_back({agent.searchBoard, l.untimed && !l.infinite && l.maxDepth < 1});
            if (isLine && lines[index].waitForSearch) awaitSearch(agent);
        }
        ++index;
    } while (command != QUIT);
    uci.clearOptions();
    agent.stopAndWait();
    Output::setSink(nullptr);

    if (count("readyok") != readyAsked) {
        return std::to_string(readyAsked) + " isready, " + std::to_string(count("readyok")) + " readyok";
    }
    std::vector<std::string> bestMoves;
    for (const std::string& line : output) {
        if (line.compare(0, 9, "bestmove ") == 0) bestMoves.push_back(line);
    }
    if (bestMoves.size() != started.size()) {
        return std::to_string(started.size()) + " searches started, " + std::to_string(bestMoves.size()) +
               " bestmove lines";
    }
    for (size_t i = 0; i < started.size(); ++i) {
        if (std::string f = bestMoveFault(started[i].position, bestMoves[i], started[i].noneExpected); !f.empty()) {
            return "search " + std::to_string(i + 1) + ": " + f;
        }
    }
    Board last = agent.board;
    if (std::string f = makeUnmakeFault(last); !f.empty()) return "the agent's board: " + f;
    return std::string();
}

}  // namespace tarnwick_fuzz
