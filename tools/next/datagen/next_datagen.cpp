// Self-play data for tuning tarnwick-next's evaluation.
//
// Plays games of one UCI engine against itself through pipes, each from a few random legal
// plies after the start position, at a fixed depth or node count per move, adjudicates them,
// and writes the quiet positions of each game (side to move not in check, the engine's chosen
// move neither a capture nor a promotion) with the game's result:
//
//     <FEN> | <result for White: 1.0, 0.5 or 0.0> | <engine score for White in cp>
//
// Game g is played from the random opening of seed + g and the games are written in the order
// of g, so a run is reproducible with a deterministic engine (single thread, depth or nodes)
// whatever the number of workers.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/move_list.h"
#include "board/zobrist.h"
#include "support/engine_process.h"

namespace {

using tarnwick_test::EngineProcess;

struct Settings {
    std::string engine;
    std::string out;
    int games = 100;
    int depth = 0;
    int64_t nodes = 0;
    int threads = 3;
    uint64_t seed = 1;
    int randomPlies = 8;
    int hashMb = 16;
    int maxPlies = 400;
};

struct Search {
    std::string bestMove;
    int32_t score = 0;  // side to move
    bool mate = false;
};

std::vector<std::string> legalMoves(const Board& board) {
    MoveList list;
    list.size = list.index = 0;
    MoveIterator moves(list);
    board.generateCaptures(moves, board.sideToMove);
    board.generateNonCaptures(moves, board.sideToMove);
    std::vector<std::string> legal;
    for (uint64_t i = 0; i < list.size; ++i) {
        const std::string text = moveToString(list.moves[i]);
        Board copy = board;
        if (copy.playMoves(text) == 1) legal.push_back(text);
    }
    return legal;
}

std::string toFen(const Board& board) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece piece = board.squares[rank * 8 + file];
            if (piece == EMPTY) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += pieceChar[piece];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    fen += board.sideToMove == WHITE ? " w " : " b ";
    std::string rights;
    if (board.castleRights[WHITE] & KING_SIDE_CASTLE) rights += 'K';
    if (board.castleRights[WHITE] & QUEEN_SIDE_CASTLE) rights += 'Q';
    if (board.castleRights[BLACK] & KING_SIDE_CASTLE) rights += 'k';
    if (board.castleRights[BLACK] & QUEEN_SIDE_CASTLE) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += " - " + std::to_string(board.halfMoveClock) + " 1";
    return fen;
}

bool inCheck(const Board& board) {
    return board.isAttacked(board.sideToMove, KING);
}

bool insufficientMaterial(const Board& board) {
    if (board.pieces[WHITE_PAWN] | board.pieces[BLACK_PAWN] | board.pieces[WHITE_ROOK] | board.pieces[BLACK_ROOK] |
        board.pieces[WHITE_QUEEN] | board.pieces[BLACK_QUEEN]) {
        return false;
    }
    return bitCount(board.pieces[WHITE_KNIGHT] | board.pieces[BLACK_KNIGHT] | board.pieces[WHITE_BISHOP] |
                    board.pieces[BLACK_BISHOP]) <= 1;
}

bool isNoisy(const Board& board, const std::string& move) {
    if (move.size() > 4) return true;  // promotion
    const Square from = parseSquare(move, 0), to = parseSquare(move, 2);
    if (from == NO_SQUARE || to == NO_SQUARE) return true;
    if (board.squares[to] != EMPTY) return true;
    return pieceType[board.squares[from]] == PAWN && (from % 8) != (to % 8);  // en passant
}

class Player {
public:
    explicit Player(const Settings& s) : settings(s) {}

    bool ready() {
        if (process && gamesOnProcess < 16) return true;
        // A fresh process every few games: the pipe fixture keeps everything it has read.
        process = std::make_unique<EngineProcess>(settings.engine);
        gamesOnProcess = 0;
        if (!process->start()) return false;
        process->send("uci");
        if (!process->waitFor(tarnwick_test::exact("uciok"))) return false;
        process->send("setoption name Hash value " + std::to_string(settings.hashMb));
        process->send("setoption name Threads value 1");
        return sync();
    }

    void newGame() {
        ++gamesOnProcess;
        process->send("ucinewgame");
    }

    std::optional<Search> search(const std::string& moves) {
        process->send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        process->send(settings.nodes > 0 ? "go nodes " + std::to_string(settings.nodes)
                                         : "go depth " + std::to_string(settings.depth));
        process->takeNewLines();
        const auto done = process->waitForPrefix("bestmove", std::chrono::milliseconds(120000));
        if (!done) {
            process.reset();
            return std::nullopt;
        }
        Search result;
        std::istringstream words(*done);
        std::string word;
        words >> word >> result.bestMove;
        for (const std::string& line : process->takeNewLines()) {
            std::istringstream in(line);
            std::string token;
            while (in >> token) {
                if (token != "score") continue;
                std::string kind;
                int32_t value = 0;
                if (in >> kind >> value) {
                    result.mate = kind == "mate";
                    result.score = result.mate ? (value > 0 ? 30000 - value : -30000 - value) : value;
                }
            }
        }
        return result;
    }

private:
    bool sync() {
        process->send("isready");
        return process->waitFor(tarnwick_test::exact("readyok")).has_value();
    }

    const Settings& settings;
    std::unique_ptr<EngineProcess> process;
    int gamesOnProcess = 0;
};

struct Shared {
    const Settings& settings;
    std::ofstream out;
    std::mutex lock;
    std::atomic<int> nextGame{0};
    std::map<int, std::string> pending;  // finished games waiting for the ones before them
    int nextToWrite = 0;
    std::atomic<int> finished{0};
    std::atomic<int64_t> positions{0};
    int wins[3] = {0, 0, 0};  // White wins, draws, Black wins
};

// One game; false when the engine failed (the game is then dropped).
bool playGame(Player& player, Shared& shared, int game) {
    const Settings& s = shared.settings;
    std::mt19937_64 rng(s.seed * 1000003ULL + static_cast<uint64_t>(game));
    Board board;
    board.setStartPosition();
    std::string moves;
    std::vector<uint64_t> keys{board.key};

    // A random opening: the chosen number of plies (one more for every other game, so both
    // colours get to move first out of it), redrawn while it ends the game.
    const int plies = s.randomPlies + (game & 1);
    for (int ply = 0; ply < plies; ++ply) {
        const std::vector<std::string> legal = legalMoves(board);
        if (legal.empty()) return true;
        const std::string& move = legal[rng() % legal.size()];
        board.playMoves(move);
        moves += " " + move;
        keys.push_back(board.key);
    }
    if (legalMoves(board).empty()) return true;

    player.newGame();
    struct Record {
        std::string fen;
        int32_t whiteScore;
    };
    std::vector<Record> records;
    double result = -1;
    int winStreak = 0, drawStreak = 0, lastWinSign = 0;
    for (int ply = 0; result < 0; ++ply) {
        if (legalMoves(board).empty()) {
            result = inCheck(board) ? (board.sideToMove == WHITE ? 0.0 : 1.0) : 0.5;
            break;
        }
        int repeats = 0;
        for (uint64_t k : keys) repeats += k == board.key;
        if (board.halfMoveClock >= 100 || repeats >= 3 || insufficientMaterial(board) || ply >= s.maxPlies) {
            result = 0.5;
            break;
        }
        const std::optional<Search> found = player.search(moves);
        if (!found) return false;
        const int32_t white = board.sideToMove == WHITE ? found->score : -found->score;
        if (ply == 0 && std::abs(white) > 300) return true;  // an opening already decided

        if (!found->mate && !inCheck(board) && !isNoisy(board, found->bestMove)) {
            records.push_back({toFen(board), white});
        }
        // Adjudication: a clear score both sides agree on for a while.
        const int sign = white >= 1000 ? 1 : white <= -1000 ? -1 : 0;
        winStreak = sign != 0 && sign == lastWinSign ? winStreak + 1 : (sign != 0 ? 1 : 0);
        lastWinSign = sign;
        if (winStreak >= 6) {
            result = sign > 0 ? 1.0 : 0.0;
            break;
        }
        drawStreak = ply >= 60 && std::abs(white) <= 10 ? drawStreak + 1 : 0;
        if (drawStreak >= 12) {
            result = 0.5;
            break;
        }
        if (board.playMoves(found->bestMove) != 1) return false;
        moves += " " + found->bestMove;
        if (board.halfMoveClock == 0) keys.clear();
        keys.push_back(board.key);
    }

    const char* text = result == 1.0 ? "1.0" : result == 0.0 ? "0.0" : "0.5";
    std::ostringstream lines;
    for (const Record& r : records) lines << r.fen << " | " << text << " | " << r.whiteScore << '\n';
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.pending[game] = lines.str();
    shared.positions += static_cast<int64_t>(records.size());
    ++shared.wins[result == 1.0 ? 0 : result == 0.5 ? 1 : 2];
    const int done = ++shared.finished;
    if (done % 10 == 0 || done == s.games) {
        std::fprintf(stderr, "next_datagen: %d/%d games, %lld positions (+%d =%d -%d)\n", done, s.games,
                     static_cast<long long>(shared.positions.load()), shared.wins[0], shared.wins[1],
                     shared.wins[2]);
    }
    return true;
}

// Writes the finished games that no unfinished game precedes.
void writeReady(Shared& shared) {
    std::lock_guard<std::mutex> guard(shared.lock);
    for (auto it = shared.pending.find(shared.nextToWrite); it != shared.pending.end();
         it = shared.pending.find(shared.nextToWrite)) {
        shared.out << it->second;
        shared.pending.erase(it);
        ++shared.nextToWrite;
    }
    shared.out.flush();
}

void worker(Shared& shared) {
    Player player(shared.settings);
    for (int game; (game = shared.nextGame++) < shared.settings.games;) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (player.ready() && playGame(player, shared, game)) break;
            std::fprintf(stderr, "next_datagen: engine failed in game %d; restarting it\n", game);
        }
        {
            // A game that was skipped or failed leaves nothing, but must not hold up the rest.
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.pending.try_emplace(game);
        }
        writeReady(shared);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: next_datagen --engine PATH --out FILE [--games N] [--depth D | --nodes N]\n"
                 "                    [--threads T] [--seed S] [--random-plies P] [--hash MB]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--engine") s.engine = value;
        else if (arg == "--out") s.out = value;
        else if (arg == "--games") s.games = std::atoi(value.c_str());
        else if (arg == "--depth") s.depth = std::atoi(value.c_str());
        else if (arg == "--nodes") s.nodes = std::atoll(value.c_str());
        else if (arg == "--threads") s.threads = std::atoi(value.c_str());
        else if (arg == "--seed") s.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--random-plies") s.randomPlies = std::atoi(value.c_str());
        else if (arg == "--hash") s.hashMb = std::atoi(value.c_str());
        else return usage();
    }
    if (s.engine.empty() || s.out.empty() || s.games <= 0 || s.threads <= 0) return usage();
    if (s.depth <= 0 && s.nodes <= 0) s.depth = 6;
    // Repetitions are found by key, so the keys must exist before the first board.
    initRandomGenerator();
    initializeZobristKeys();

    Shared shared{s, std::ofstream(s.out, std::ios::app), {}, {}, {}, 0, {}, {}, {}};
    if (!shared.out) {
        std::fprintf(stderr, "next_datagen: cannot write %s\n", s.out.c_str());
        return 1;
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < s.threads; ++t) workers.emplace_back(worker, std::ref(shared));
    for (std::thread& t : workers) t.join();
    std::fprintf(stderr, "next_datagen: done, %d games, %lld positions in %s\n", shared.finished.load(),
                 static_cast<long long>(shared.positions.load()), s.out.c_str());
    return 0;
}
