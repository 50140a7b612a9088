// The command reader of tarnwick-next: one line at a time from the interface, answered on
// standard output. Searches run on their own thread, so "isready", "stop" and "ponderhit" are
// answered while one runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "next/search/thread_pool.h"
#include "next/uci/net_choice.h"
#include "next/uci/options.h"
#include "next/uci/search_reporter.h"

namespace next {

inline constexpr const char* ENGINE_NAME = "Tarnwick Next 1.0";
inline constexpr const char* ENGINE_AUTHOR = "The Tarnwick developers";

class UciEngine {
public:
    UciEngine();
    ~UciEngine();

    // Handles one line; false once the engine should end ("quit").
    bool handle(const std::string& line);
    // End of input: as "quit".
    void finish();

    // For tests and the fuzz target: the position the next search starts from.
    const Board& position() const { return board; }
    ThreadPool& pool() { return threads; }

private:
    void uciCommand();
    void positionCommand(const std::vector<std::string>& words);
    void goCommand(const std::vector<std::string>& words);
    void setOptionCommand(const std::string& line, const std::vector<std::string>& words);
    void newGame();
    void applyOption(Option& option, const std::string& value, bool hasValue);
    void selectNet(Option& option, const std::string& path);
    // The net the search evaluates with; nullptr: the hand-written evaluation.
    const nnue::Network* netInUse() const;
    void stopSearch();
    void startPerft(const std::vector<std::string>& words);
    CastlingMode castlingMode() const;

    Board board;
    std::vector<uint64_t> gameKeys;
    // The full-move number of the position, for the FEN that "d" writes.
    int32_t fullMoveNumber = 1;
    // The words of the last position command taken, read again when UCI_Chess960 changes.
    std::vector<std::string> lastPosition;
    // Turns the search's reports into lines; declared before the threads, which report to it.
    SearchReporter reporter;
    // The engine's own nets and its choice between them and the hand-written evaluation (the
    // Use NNUE option); a new engine starts from the built-in net and touches no other's.
    NetChoice nets;
    Options options;
    ThreadPool threads;
    // "go perft" counts on a thread of its own, so that "stop", "quit" and "isready" are read.
    std::thread perftThread;
    std::atomic<bool> perftStop{false};
};

// Checks a set-up position for what the search needs: one king of each colour, no pawn on a
// first or last rank, the side not to move not in check. Empty when fine, else the reason.
std::string positionProblem(const Board& board);

}  // namespace next
