// Self-play data for tarnwick-next: plays games of the engine against itself inside this
// process, one game per thread at a time, each move a silent search of a fixed number of
// nodes on one search thread with a table of the thread's own, and writes the games whole, every
// ply after the opening with its move and score (tools/next/data/game_format.h), or, with
// --format shards, their quiet positions as one shard (tools/next/data/shard.h).
//
// Game g of a run with seed S starts from random legal plies drawn from a generator seeded by
// (S, g) alone, and its table and history are cleared before it, so it is the same game on
// any thread; the games are written in the order of g. The same seed and settings therefore
// give the same shard bytes whatever the number of threads.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/legal_moves.h"
#include "board/zobrist.h"
#include "next/board/draw_rules.h"
#include "next/board/move_kind.h"
#include "next/eval/score.h"
#include "next/data/game_file.h"
#include "next/data/shard.h"
#include "next/data/split_mix.h"
#include "next/search/thread_pool.h"

namespace {

enum class Format { GAMES, SHARDS };

struct Settings {
    std::string out;
    Format format = Format::GAMES;
    uint64_t seed = 0;
    bool seedGiven = false;
    int64_t games = 0;
    uint64_t nodes = 2000;
    uint64_t softNodes = 0;  // 0: the hard limit alone
    int threads = 1;
    int randomPlies = 8;
    int hashMb = 4;
    int maxPlies = 400;
    bool quiet = false;
};

// Adjudication: a win once the score (White's view) stays beyond WIN_SCORE for WIN_PLIES
// plies in a row, so both sides' searches agree on it; a draw once it stays within DRAW_SCORE
// for DRAW_PLIES plies from DRAW_FROM_PLY on.
constexpr int32_t WIN_SCORE = 1000;
constexpr int WIN_PLIES = 6;
constexpr int32_t DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 12;
constexpr int DRAW_FROM_PLY = 80;
// An opening after which the first search already sees this much for one side is drawn again.
constexpr int32_t LOPSIDED_SCORE = 300;
constexpr int OPENING_ATTEMPTS = 32;

using next::data::SplitMix;

bool inCheck(const Board& board) {
    return board.isAttacked(board.sideToMove, KING);
}

struct GameOutcome {
    std::vector<next::data::Record> records;  // the quiet positions, for a shard
    next::data::Game game;                    // every ply after the opening
    uint8_t result = next::data::DRAW;
    bool played = false;
};

class Player {
public:
    explicit Player(const Settings& s) : settings(s) {
        pool.setThreadCount(1);
        pool.table().resize(static_cast<uint64_t>(s.hashMb));
    }

    GameOutcome play(int64_t game) {
        // The seed is scrambled before the game number joins it, so that neighbouring seeds
        // and games never share a stream.
        SplitMix seedMix{settings.seed};
        SplitMix rng{seedMix.next() ^ static_cast<uint64_t>(game)};
        rng.next();
        GameOutcome outcome;
        for (int attempt = 0; attempt < OPENING_ATTEMPTS; ++attempt) {
            const bool lastAttempt = attempt + 1 == OPENING_ATTEMPTS;
            if (playFrom(game, rng, outcome, lastAttempt)) return outcome;
        }
        return outcome;
    }

private:
    next::SearchResult search(const Board& board, const std::vector<uint64_t>& keys) {
        next::SearchLimits limits;
        limits.nodes = settings.nodes;
        limits.softNodes = settings.softNodes;
        next::SearchSettings searchSettings;
        searchSettings.net = next::nnue::embedded();
        pool.start(board, keys, limits, searchSettings);
        pool.wait();
        return pool.result();
    }

    // One attempt at game g from a fresh random opening; false when the opening was no good
    // (it ended the game, or the first search found it decided) and another should be drawn.
    bool playFrom(int64_t game, SplitMix& rng, GameOutcome& outcome, bool lastAttempt) {
        using namespace next::data;
        Board board;
        board.setStartPosition();
        // One more ply in every other game, so each colour gets to move first out of it.
        const int openingPlies = settings.randomPlies + static_cast<int>(game & 1);
        for (int ply = 0; ply < openingPlies; ++ply) {
            const LegalMoves legal(board);
            if (legal.empty()) return false;
            MoveBackup backup;
            board.doMove(legal[rng.next() % legal.size()], backup);
        }
        if (LegalMoves(board).empty()) return false;
        pool.table().clear();
        pool.clearHistory();

        std::vector<uint64_t> keys{board.key};  // since the last capture or pawn move
        std::vector<Record> records;
        Game record;
        record.start = startOf(board, openingPlies, DRAW);
        int32_t previousSign = 0;
        int winStreak = 0, drawStreak = 0;
        uint8_t result = DRAW;
        for (int ply = openingPlies;; ++ply) {
            const LegalMoves legal(board);
            if (legal.empty()) {
                result = !inCheck(board) ? DRAW : board.sideToMove == WHITE ? BLACK_WINS : WHITE_WINS;
                break;
            }
            const int repeats = static_cast<int>(std::count(keys.begin(), keys.end(), board.key));
            if (board.halfMoveClock >= 100 || repeats >= 3 || next::isInsufficientMaterial(board) ||
                ply - openingPlies >= settings.maxPlies) {
                result = DRAW;
                break;
            }
            const next::SearchResult found = search(board, keys);
            Move best{};
            bool legalBest = false;
            for (const Move& m : legal) {
                if (m.sameMove(found.best)) {
                    best = m;
                    legalBest = true;
                    break;
                }
            }
            if (!legalBest) return lastAttempt;  // cannot happen with legal moves; drop the game
            const int32_t white = board.sideToMove == WHITE ? found.score : -found.score;
            if (ply == openingPlies && std::abs(white) > LOPSIDED_SCORE && !lastAttempt) return false;

            if (!next::isMateScore(found.score) && !inCheck(board) && !next::isCapture(board, best) &&
                !next::isPromotion(best)) {
                records.push_back(fromBoard(board, found.score, DRAW, ply));
            }
            record.positions.push_back({encodeMove(best), storedScore(found.score)});
            const int32_t sign = white >= WIN_SCORE ? 1 : white <= -WIN_SCORE ? -1 : 0;
            winStreak = sign != 0 && sign == previousSign ? winStreak + 1 : (sign != 0 ? 1 : 0);
            previousSign = sign;
            if (winStreak >= WIN_PLIES) {
                result = sign > 0 ? WHITE_WINS : BLACK_WINS;
                break;
            }
            drawStreak = ply >= DRAW_FROM_PLY && std::abs(white) <= DRAW_SCORE ? drawStreak + 1 : 0;
            if (drawStreak >= DRAW_PLIES) {
                result = DRAW;
                break;
            }
            MoveBackup backup;
            board.doMove(best, backup);
            if (board.halfMoveClock == 0) keys.clear();
            keys.push_back(board.key);
        }
        for (Record& r : records) r.result = result;
        record.start.result = result;
        outcome.records.swap(records);
        outcome.game = std::move(record);
        outcome.result = result;
        outcome.played = true;
        return true;
    }

    const Settings& settings;
    next::ThreadPool pool;
};

// The file being written, in the format asked for.
struct Output {
    Format format = Format::GAMES;
    next::data::GameWriter games;
    next::data::ShardWriter shard;

    bool open(const std::string& path, std::string& error) {
        return format == Format::GAMES ? games.open(path, error) : shard.open(path, error);
    }
    bool append(const GameOutcome& outcome) {
        return format == Format::GAMES ? games.append(outcome.game) : shard.append(outcome.records);
    }
    bool commit(std::string& error) { return format == Format::GAMES ? games.commit(error) : shard.commit(error); }
    const std::string& temporaryPath() const {
        return format == Format::GAMES ? games.temporaryPath() : shard.temporaryPath();
    }
    static size_t positionsOf(Format format, const GameOutcome& outcome) {
        return format == Format::GAMES ? outcome.game.positions.size() : outcome.records.size();
    }
};

struct Shared {
    Shared(const Settings& s, Output& w) : settings(s), writer(w) {}
    const Settings& settings;
    Output& writer;
    std::mutex lock;
    std::atomic<int64_t> nextGame{0};
    std::map<int64_t, GameOutcome> pending;  // finished games waiting for the ones before them
    int64_t nextToWrite = 0;
    int64_t finished = 0;
    uint64_t positions = 0;
    int64_t results[3] = {0, 0, 0};  // Black wins, draws, White wins
    bool writeFailed = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void worker(Shared& shared) {
    Player player(shared.settings);
    for (int64_t game; (game = shared.nextGame++) < shared.settings.games;) {
        GameOutcome outcome = player.play(game);
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.positions += Output::positionsOf(shared.settings.format, outcome);
        if (outcome.played) ++shared.results[outcome.result];
        ++shared.finished;
        shared.pending.emplace(game, std::move(outcome));
        for (auto it = shared.pending.find(shared.nextToWrite); it != shared.pending.end();
             it = shared.pending.find(shared.nextToWrite)) {
            if (!shared.writer.append(it->second)) shared.writeFailed = true;
            shared.pending.erase(it);
            ++shared.nextToWrite;
        }
        if (!shared.settings.quiet && (shared.finished % 100 == 0 || shared.finished == shared.settings.games)) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - shared.start).count();
            std::fprintf(stderr,
                         "next_datagen: %" PRId64 "/%" PRId64 " games, %" PRIu64 " positions, %.0f positions/s (+%" PRId64
                         " =%" PRId64 " -%" PRId64 ")\n",
                         shared.finished, shared.settings.games, shared.positions,
                         seconds > 0 ? static_cast<double>(shared.positions) / seconds : 0.0, shared.results[2],
                         shared.results[1], shared.results[0]);
        }
    }
}

// The temporary file of the shard being written, removed when a signal ends the run: a killed
// run leaves nothing behind, not even the part it wrote.
char temporaryPath[4096];

void removeTemporaryAndExit(int signal) {
    if (temporaryPath[0]) ::unlink(temporaryPath);
    ::_exit(128 + signal);
}

void removeTemporaryOnSignals(const std::string& path) {
    if (path.size() >= sizeof temporaryPath) return;
    std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporaryAndExit;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "next_datagen: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: next_datagen --seed S --games N --out FILE [--format games|shards] [--nodes K]\n"
                 "                    [--soft-nodes S] [--threads T] [--random-plies P] [--hash MB]\n"
                 "                    [--max-plies N] [--quiet]\n"
                 "  Plays N self-play games of tarnwick-next at K nodes per move (default 2000) on T\n"
                 "  threads (default 1); with --soft-nodes, no iteration starts once S nodes are\n"
                 "  spent and K is only the hard cap. Writes to FILE, which must not exist, every\n"
                 "  game whole (--format games, the default) or the games' quiet positions as one\n"
                 "  shard (--format shards). Game g opens with P (default 8) or P + 1 random plies\n"
                 "  drawn from (S, g); the hash is per thread (default 4 MB); a game is a draw after\n"
                 "  N plies (default 400) past the opening.\n");
    return 2;
}

// A whole decimal number within [low, high]; false for anything else.
bool parseNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quiet") {
            s.quiet = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") return usage("");
        if (i + 1 >= argc) return usage("missing value after " + arg);
        const std::string value = argv[++i];
        uint64_t n = 0;
        auto number = [&](uint64_t low, uint64_t high) {
            if (parseNumber(value, low, high, n)) return true;
            usage("bad value for " + arg + ": '" + value + "' (a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ")");
            return false;
        };
        if (arg == "--out") {
            if (value.empty()) return usage("empty --out");
            s.out = value;
        } else if (arg == "--format") {
            if (value == "games") {
                s.format = Format::GAMES;
            } else if (value == "shards") {
                s.format = Format::SHARDS;
            } else {
                return usage("bad value for --format: '" + value + "' (games or shards)");
            }
        } else if (arg == "--seed") {
            if (!number(0, UINT64_MAX)) return 2;
            s.seed = n;
            s.seedGiven = true;
        } else if (arg == "--games") {
            if (!number(1, 100000000)) return 2;
            s.games = static_cast<int64_t>(n);
        } else if (arg == "--nodes") {
            if (!number(1, 1000000000)) return 2;
            s.nodes = n;
        } else if (arg == "--soft-nodes") {
            if (!number(1, 1000000000)) return 2;
            s.softNodes = n;
        } else if (arg == "--threads") {
            if (!number(1, 256)) return 2;
            s.threads = static_cast<int>(n);
        } else if (arg == "--random-plies") {
            if (!number(0, 40)) return 2;
            s.randomPlies = static_cast<int>(n);
        } else if (arg == "--hash") {
            if (!number(1, 1024)) return 2;
            s.hashMb = static_cast<int>(n);
        } else if (arg == "--max-plies") {
            if (!number(1, 100000)) return 2;
            s.maxPlies = static_cast<int>(n);
        } else {
            return usage("unknown argument " + arg);
        }
    }
    if (s.out.empty()) return usage("--out is required");
    if (!s.seedGiven) return usage("--seed is required");
    if (s.games <= 0) return usage("--games is required");

    // Repetitions and the table work by key, so the keys must exist before the first board.
    initRandomGenerator();
    initializeZobristKeys();

    Output writer;
    writer.format = s.format;
    std::string error;
    if (!writer.open(s.out, error)) {
        std::fprintf(stderr, "next_datagen: %s\n", error.c_str());
        return 1;
    }
    removeTemporaryOnSignals(writer.temporaryPath());
    Shared shared(s, writer);
    const int threads = static_cast<int>(std::min<int64_t>(s.threads, s.games));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(worker, std::ref(shared));
    for (std::thread& t : workers) t.join();
    if (shared.writeFailed || !writer.commit(error)) {
        std::fprintf(stderr, "next_datagen: %s\n", shared.writeFailed ? "cannot write the output" : error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shared.start).count();
    std::fprintf(stderr,
                 "next_datagen: done: %s, seed %" PRIu64 ", %" PRId64 " games (+%" PRId64 " =%" PRId64 " -%" PRId64
                 "), %" PRIu64 " positions, %.1f s, %.0f positions/s\n",
                 s.out.c_str(), s.seed, s.games, shared.results[2], shared.results[1], shared.results[0],
                 shared.positions, seconds, seconds > 0 ? static_cast<double>(shared.positions) / seconds : 0.0);
    return 0;
}
