/*
 * Turns games into bytes and back, then replays them. GameWriter packs a start and its plies into
 * one buffer and passes it to the atomic file, so the output gets its name only at commit().
 * GameReader checks the header once, then hands out one game a call until the end or the first
 * damage. It checks bytes, not chess: GameReplay finds an illegal move when it plays the game on
 * its own board, one move behind the positions it reports.
 */
#include "next/data/game_file.h"

#include <algorithm>

#include "next/data/bytes.h"

namespace next::data {

// Clamping at -32767 keeps clear of -32768, which GameReader takes as damage; 40000 becomes 32767.
int16_t storedScore(int32_t score) {
    return static_cast<int16_t>(std::clamp(score, -32767, 32767));
}

bool GameWriter::open(const std::string& target, std::string& error) {
    gameCount = positionCount = 0;
    if (!file.open(target, error)) return false;
    uint8_t header[GAME_HEADER_BYTES];
    packGameHeader(header);
    if (!file.write(header, GAME_HEADER_BYTES)) {
        error = "cannot write " + file.temporaryPath();
        return false;
    }
    return true;
}

bool GameWriter::append(const Game& game) {
    // A stored count of 0 would be refused by unpackStart(), so nothing is written.
    if (game.positions.empty()) return file.isOpen();
    if (game.positions.size() > MAX_GAME_POSITIONS) return false;
    bytes.resize(GAME_START_BYTES + GAME_POSITION_BYTES * game.positions.size());
    packStart(game.start, static_cast<uint16_t>(game.positions.size()), bytes.data());
    uint8_t* out = bytes.data() + GAME_START_BYTES;
    for (const GamePosition& p : game.positions) {
        putU16(out, p.move);
        putU16(out + 2, static_cast<uint16_t>(p.score));
        out += GAME_POSITION_BYTES;
    }
    if (!file.write(bytes.data(), bytes.size())) return false;
    // The counters move only after the file has accepted the whole game.
    ++gameCount;
    positionCount += game.positions.size();
    return true;
}

bool GameWriter::commit(std::string& error) {
    return file.commit(error);
}

GameReader::~GameReader() {
    if (file) std::fclose(file);
}

bool GameReader::open(const std::string& target, std::string& error) {
    if (file) std::fclose(file);
    path = target;
    index = 0;
    broken = false;
    file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    uint8_t header[GAME_HEADER_BYTES];
    if (std::fread(header, 1, GAME_HEADER_BYTES, file) != GAME_HEADER_BYTES || !validGameHeader(header)) {
        std::fclose(file);
        file = nullptr;
        error = path + ": not a game file (header)";
        return false;
    }
    return true;
}

GameReader::Next GameReader::next(Game& game, std::string& error) {
    if (!file || broken) {
        error = path + ": no game file open";
        return Next::DAMAGED;
    }
    auto damaged = [&](const std::string& why) {
        error = path + ": game " + std::to_string(index) + ": " + why;
        broken = true;
        return Next::DAMAGED;
    };
    uint8_t start[GAME_START_BYTES];
    const size_t got = std::fread(start, 1, GAME_START_BYTES, file);
    // Only an end exactly between two games is a proper one; even a single byte of a further start
    // is damage.
    if (got == 0 && std::feof(file)) return Next::END;
    if (got != GAME_START_BYTES) return damaged("the file ends inside the game's start");
    uint16_t count = 0;
    std::string why;
    if (!unpackStart(start, game.start, count, &why)) return damaged(why);
    bytes.resize(GAME_POSITION_BYTES * count);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return damaged("the file ends inside the game's moves");
    }
    game.positions.resize(count);
    for (size_t i = 0; i < count; ++i) {
        GamePosition& p = game.positions[i];
        p.move = getU16(bytes.data() + GAME_POSITION_BYTES * i);
        p.score = static_cast<int16_t>(getU16(bytes.data() + GAME_POSITION_BYTES * i + 2));
        if (p.score == INT16_MIN) return damaged("score -32768");
    }
    // Counted after the last check, so a damage message carries the game's number from 0.
    ++index;
    return Next::GAME;
}

// Keeps a pointer to the game, which must outlive the replay and stay unchanged while next() is
// called.
bool GameReplay::start(const Game& g, std::string& error) {
    game = &g;
    index = 0;
    hasPending = false;
    return setUp(g.start, board, error);
}

bool GameReplay::next(ReplayedPosition& out, std::string& error) {
    error.clear();
    if (!game || index >= game->positions.size()) return false;
    // The move reported last is made only now, because the caller was given a pointer to this very
    // board and had to see it before the move.
    if (hasPending) {
        MoveBackup backup;
        board.doMove(pending, backup);
        hasPending = false;
    } else if (index > 0) {
        error = "position " + std::to_string(index) + " follows a position without a move";
        return false;
    }
    const GamePosition& p = game->positions[index];
    out.board = &board;
    out.score = p.score;
    out.result = game->start.result;
    // A start at ply 8 gives 10 for index 2.
    out.ply = game->start.ply + static_cast<int32_t>(index);
    out.inCheck = board.isAttacked(board.sideToMove, KING);
    out.hasMove = p.move != NO_MOVE_CODE;
    out.move = EMPTY_MOVE;
    out.capture = out.promotion = false;
    if (out.hasMove) {
        Square from = 0, to = 0;
        int32_t promotion = EMPTY;
        // decodeMove() judges the 16 bits alone; whether the move can be played here is up to
        // findLegalMove().
        Move found{};
        if (!decodeMove(p.move, board.sideToMove, from, to, promotion) ||
            !board.findLegalMove(from, to, promotion, found)) {
            error = "position " + std::to_string(index) + ": move " + std::to_string(p.move) + " is not legal";
            return false;
        }
        out.move = found;
        // Read before the move is made. An en passant capture lands on an empty square, so a pawn
        // changing file tells it: e5 to d6 goes from file 4 to 3.
        const Piece moving = board.squares[found.from];
        const Piece victim = board.squares[found.to];
        // A Chess960 castling is the king taking its own rook, which is no capture.
        out.capture = (victim != EMPTY && pieceColor[victim] != pieceColor[moving]) ||
                      (pieceType[moving] == PAWN && (found.from & 7) != (found.to & 7));
        out.promotion = found.promotionPiece != EMPTY;
        pending = found;
        hasPending = true;
    }
    ++index;
    return true;
}

}  // namespace next::data
