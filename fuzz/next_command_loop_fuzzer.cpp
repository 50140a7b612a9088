// Any bytes as the lines of a tarnwick-next session. Every "go" is followed by "stop", and the
// one bestmove it brings must be a legal move of the position searched (or the null move when
// there is none). The engine must survive every line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "common/output.h"
#include "next/uci/tokens.h"
#include "next/uci/uci_engine.h"

// A Hash value the fuzzer picks may exceed what the sanitizer's allocator hands out; the
// engine must then refuse it, which needs the allocator to return null instead of aborting.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

std::mutex linesMutex;
std::vector<std::string> captured;

std::string checkBestMove(Board board, const std::string& line) {
    const std::string marker = "bestmove ";
    std::string move = line.substr(marker.size());
    move = move.substr(0, move.find(' '));
    if (move == "0000") return board.hasLegalMove() ? "null move with legal moves: " + line : std::string();
    if (board.playMoves(move) != 1) return "illegal best move: " + line;
    return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        initRandomGenerator();
        initializeZobristKeys();
        Output::setSink([](const std::string& text) {
            std::lock_guard<std::mutex> lock(linesMutex);
            captured.push_back(text);
        });
        return true;
    }();
    (void)ready;
    const std::string input(reinterpret_cast<const char*>(data), size);
    next::UciEngine engine;
    size_t start = 0;
    int searches = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        // A search starts wherever the engine reads "go" as the command: its first word, after
        // any white space and before any other.
        const std::vector<std::string> words = next::tokenize(line);
        const bool go = !words.empty() && words[0] == "go";
        if (go && ++searches > 8) continue;  // keep one input short
        const Board before = engine.position();
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            captured.clear();
        }
        if (!engine.handle(line)) break;
        if (!go) continue;
        engine.handle("stop");
        // A "go perft" counts instead of searching: it ends in a total or, stopped, in an
        // info string, never in a bestmove.
        if (std::find(words.begin(), words.end(), "perft") != words.end()) {
            std::lock_guard<std::mutex> lock(linesMutex);
            for (const std::string& l : captured) {
                if (l.rfind("bestmove ", 0) == 0) {
                    std::fprintf(stderr, "bestmove after go perft\n");
                    std::abort();
                }
            }
            continue;
        }
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.swap(captured);
        }
        int bestMoves = 0;
        for (const std::string& l : lines) {
            if (l.rfind("bestmove ", 0) != 0) continue;
            ++bestMoves;
            const std::string fault = checkBestMove(before, l);
            if (!fault.empty()) {
                std::fprintf(stderr, "%s\n", fault.c_str());
                std::abort();
            }
        }
        if (bestMoves != 1) {
            std::fprintf(stderr, "%d bestmove lines after go and stop\n", bestMoves);
            std::abort();
        }
    }
    engine.finish();
    return 0;
}
