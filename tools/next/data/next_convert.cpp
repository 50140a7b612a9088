// Converts self-play shards (shard.h) to the game format (game_format.h): each record becomes a
// game of one position without a move, so that one reader serves old and new data.
//   next_convert --out FILE SHARD [SHARD ...]
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "next/data/game_file.h"
#include "next/data/shard.h"

namespace {

// Prints the problem, if there is one, and the usage to stderr. Its 2 becomes the exit code, apart
// from the 1 of a failed conversion; --help ends with 2 as well.
int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "next_convert: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: next_convert --out FILE SHARD [SHARD ...]\n"
                 "  Writes the records of the shards, in order, as one-position games without a move\n"
                 "  to FILE, which must not exist.\n");
    return 2;
}

// The single position has no move, so a replay ends after it. chess960 keeps its default false,
// and only held rights get a rook file because unpackStart() refuses one for a right not held.
next::data::Game gameOf(const next::data::Record& r) {
    next::data::Game game;
    std::copy(std::begin(r.piece), std::end(r.piece), std::begin(game.start.piece));
    game.start.sideToMove = r.sideToMove;
    game.start.result = r.result;
    game.start.castling = r.castling;
    // A shard holds the standard game's castlings only: the rooks in the corners.
    const uint8_t corners[4] = {7, 0, 7, 0};
    for (int right = 0; right < 4; ++right) {
        if (r.castling >> right & 1) game.start.rookFile[right] = corners[right];
    }
    game.start.enPassant = r.enPassant;
    game.start.halfmoveClock = r.halfmoveClock;
    game.start.ply = r.ply;
    game.positions.push_back({next::data::NO_MOVE_CODE, r.score});
    return game;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage("");
        if (arg == "--out") {
            // The next argument is taken whatever it looks like, so a file name after --out may
            // begin with a dash.
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) return usage("--out needs a file");
            out = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown argument " + arg);
        } else {
            inputs.push_back(arg);
        }
    }
    if (out.empty()) return usage("--out is required");
    if (inputs.empty()) return usage("no shard given");

    initRandomGenerator();
    initializeZobristKeys();
    next::data::GameWriter writer;
    std::string error;
    // Opened before a shard is read, so an output that exists already stops the run at once.
    if (!writer.open(out, error)) {
        std::fprintf(stderr, "next_convert: %s\n", error.c_str());
        return 1;
    }
    // One board serves all records; it is there only for setUp() to check the start on.
    Board board;
    bool ok = true;
    for (const std::string& input : inputs) {
        // Numbers the records of this shard from 0 for the messages.
        uint64_t index = 0;
        const bool read = next::data::forEachRecord(
            input,
            [&](const next::data::Record& r) {
                const next::data::Game game = gameOf(r);
                // Only what the game reader accepts is written.
                std::string why;
                if (!next::data::setUp(game.start, board, why)) {
                    error = input + ": record " + std::to_string(index) + ": " + why;
                    return ok = false;
                }
                if (!writer.append(game)) {
                    error = "cannot write " + writer.temporaryPath();
                    return ok = false;
                }
                ++index;
                return true;
            },
            error);
        // ok catches a refusal inside the callback, where error was filled in already. One bad
        // record gives up the whole output, earlier shards included.
        if (!read || !ok) {
            std::fprintf(stderr, "next_convert: %s\n", error.c_str());
            return 1;  // the writer removes its temporary file
        }
    }
    // Until here the output has only its temporary name.
    if (!writer.commit(error)) {
        std::fprintf(stderr, "next_convert: %s\n", error.c_str());
        return 1;
    }
    // With one position a game, this is also the number of records converted.
    std::fprintf(stderr, "next_convert: %s: %" PRIu64 " positions from %zu shard(s)\n", out.c_str(),
                 writer.positions(), inputs.size());
    return 0;
}
