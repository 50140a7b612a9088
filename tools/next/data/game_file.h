// Writing and reading files of whole games (the layout is in game_format.h): a writer with
// the shard writer's safety, a reader that refuses damaged files, and a replay that turns a
// game back into its positions with the board's own make-move.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "next/data/atomic_file.h"
#include "next/data/game_format.h"

namespace next::data {

// One ply of a game: the move played (NO_MOVE_CODE for none) and the search score, the mover's
// view.
struct GamePosition {
    uint16_t move = NO_MOVE_CODE;
    int16_t score = 0;
};

struct Game {
    GameStart start;
    std::vector<GamePosition> positions;
};

// The score as stored: within +-32767.
int16_t storedScore(int32_t score);

// Writes games under a temporary name and gives the file its name only when commit() succeeds;
// never replaces an existing file.
class GameWriter {
public:
    // False (with the reason) when the file exists already or cannot be made.
    bool open(const std::string& path, std::string& error);
    // A game of no positions is left out; false when writing failed or the game has more
    // positions than the format holds.
    bool append(const Game& game);
    bool commit(std::string& error);
    uint64_t games() const { return gameCount; }
    uint64_t positions() const { return positionCount; }
    const std::string& temporaryPath() const { return file.temporaryPath(); }

private:
    AtomicFile file;
    std::vector<uint8_t> bytes;
    uint64_t gameCount = 0;
    uint64_t positionCount = 0;
};

// Reads a game file game by game, keeping one game in memory.
class GameReader {
public:
    GameReader() = default;
    ~GameReader();
    GameReader(const GameReader&) = delete;
    GameReader& operator=(const GameReader&) = delete;

    // False (with the reason) for a missing file or a wrong header.
    bool open(const std::string& path, std::string& error);
    // The next game: GAME, END after the last, or DAMAGED (a game cut short or a start no game
    // has; `error` names the file and the game) after which the reader gives nothing more.
    enum class Next { GAME, END, DAMAGED };
    Next next(Game& game, std::string& error);
    uint64_t gamesRead() const { return index; }

private:
    std::FILE* file = nullptr;
    std::string path;
    std::vector<uint8_t> bytes;
    uint64_t index = 0;
    bool broken = false;
};

// One position of a replayed game: the board before the move, its score, the game's result for
// White, the plies since the game's start and the move played (EMPTY_MOVE for none).
struct ReplayedPosition {
    const Board* board = nullptr;
    int16_t score = 0;
    uint8_t result = DRAW;
    int32_t ply = 0;
    Move move = EMPTY_MOVE;
    bool hasMove = false;
    bool inCheck = false;
    // Only when hasMove: whether the move takes a man (en passant included) or promotes.
    bool capture = false;
    bool promotion = false;
};

// Replays a game's moves on a board of its own. A move that is not legal in its position, or a
// move after the position without one, ends the replay with the reason.
class GameReplay {
public:
    // False (with the reason) when the start is no position of a game (see setUp).
    bool start(const Game& game, std::string& error);
    // The next position: true with it, false at the end (error empty) or at damage (error set).
    bool next(ReplayedPosition& position, std::string& error);

private:
    const Game* game = nullptr;
    Board board;
    size_t index = 0;
    Move pending = EMPTY_MOVE;
    bool hasPending = false;
};

// Reads a whole game file, calling back for every position of every game in order (false from
// the callback stops early); false with the reason on any damage.
template <typename F>
bool forEachGamePosition(const std::string& path, F&& callback, std::string& error) {
    GameReader reader;
    if (!reader.open(path, error)) return false;
    Game game;
    GameReplay replay;
    ReplayedPosition position;
    for (;;) {
        const GameReader::Next got = reader.next(game, error);
        if (got == GameReader::Next::END) return true;
        if (got == GameReader::Next::DAMAGED) return false;
        if (!replay.start(game, error)) {
            error = path + ": game " + std::to_string(reader.gamesRead() - 1) + ": " + error;
            return false;
        }
        while (replay.next(position, error)) {
            if (!callback(position)) return true;
        }
        if (!error.empty()) {
            error = path + ": game " + std::to_string(reader.gamesRead() - 1) + ": " + error;
            return false;
        }
    }
}

}  // namespace next::data
