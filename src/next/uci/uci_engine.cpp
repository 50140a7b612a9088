/*
 * Reads one command line at a time and drives the search, the perft thread and the position they
 * work on. handle() splits the line and dispatches; "position" replaces the board and its key
 * history, "go" collects limits and settings and starts a search, and "setoption" stores a value
 * and applies its side effects. Commands that change the table, the nets or the thread count first
 * go through stopSearch(), which returns only when no search or perft is running. Bad input is
 * answered with an info string and leaves the state it would have changed as it was.
 */
#include "next/uci/uci_engine.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "board/fen_check.h"
#include "common/output.h"
#include "next/nnue/network.h"
#include "next/uci/position_report.h"
#include "next/uci/perft.h"
#include "next/search/params.h"
#include "next/uci/tokens.h"

namespace next {

namespace {

// With a1 as bit 0, the low byte is the first rank and the high byte the eighth.
constexpr Bitboard FIRST_AND_LAST_RANKS = 0xFF000000000000FFULL;

// Besides naming the keywords of "go", this list marks where the moves after "searchmoves" end, so
// a keyword missing here would be taken for a move.
const char* const GO_WORDS[] = {"wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth",
                                "nodes", "mate", "infinite", "ponder", "searchmoves", "perft"};

bool isGoWord(const std::string& word) {
    return std::find(std::begin(GO_WORDS), std::end(GO_WORDS), word) != std::end(GO_WORDS);
}

// Printable part of outside text for an answer, cut short.
std::string echo(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= 40) break;
        // Control characters and bytes outside ASCII become '?', so the answer stays on one
        // readable line.
        out.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return out;
}

}  // namespace

// Returns an empty string for a usable position. The kings are counted first because the check
// test at the end looks for the king of the side that has just moved.
std::string positionProblem(const Board& board) {
    if (bitCount(board.pieces[WHITE_KING]) != 1 || bitCount(board.pieces[BLACK_KING]) != 1) {
        return "each side needs exactly one king";
    }
    if ((board.pieces[WHITE_PAWN] | board.pieces[BLACK_PAWN]) & FIRST_AND_LAST_RANKS) {
        return "a pawn stands on the first or last rank";
    }
    if (board.isAttacked(opponent(board.sideToMove), KING)) return "the side not to move is in check";
    return std::string();
}

// Members are constructed in the order the class declares them, so nets has to be declared before
// options for hasBuiltin() to read a finished object.
UciEngine::UciEngine() : options(nets.hasBuiltin()) {
    threads.setListener(&reporter);
    board.setStartPosition(castlingMode());
    // gameKeys runs from the position set up to the current one, both included, so that a search
    // can see earlier positions of the game.
    gameKeys.assign(1, board.key);
}

UciEngine::~UciEngine() {
    stopSearch();
}

void UciEngine::stopSearch() {
    threads.stop();
    threads.wait();
    if (perftThread.joinable()) {
        // Set before join(), which would otherwise wait for the whole count. A perft thread that
        // has already finished is still joinable and must be joined too: assigning a new thread
        // over a joinable one ends the program.
        perftStop = true;
        perftThread.join();
    }
}

CastlingMode UciEngine::castlingMode() const {
    return options.isOn(OptionId::CHESS960) ? CastlingMode::CHESS960 : CastlingMode::STANDARD;
}

void UciEngine::startPerft(const std::vector<std::string>& words) {
    std::optional<int64_t> depth;
    for (size_t i = 1; i + 1 < words.size(); ++i) {
        // A word that is no number leaves depth empty, and so does "perft" as the last word; both
        // get the message below.
        if (words[i] == "perft") depth = parseInteger(words[i + 1]);
    }
    if (!depth || *depth < 1) {
        Output::line("info string go perft needs a depth of at least 1");
        return;
    }
    if (*depth > MAX_PERFT_DEPTH) {
        Output::line("info string perft depth cut to " + std::to_string(MAX_PERFT_DEPTH));
        depth = MAX_PERFT_DEPTH;
    }
    // An earlier stopSearch() may have left the flag set, which would end the new count at once.
    // Resetting it is sound only because goCommand has already joined the previous thread.
    perftStop = false;
    // The board is copied into the thread, so a later "position" can replace it while the count
    // runs. The flag is passed by reference and must outlive the thread, which the destructor
    // ensures by joining.
    perftThread = std::thread(perftReport, board, static_cast<int32_t>(*depth), std::cref(perftStop));
}

void UciEngine::finish() {
    stopSearch();
}

// Returns false for "quit" alone; an empty or unknown line keeps the engine going. "isready", "d"
// and "eval" are answered without stopping a running search.
bool UciEngine::handle(const std::string& line) {
    const std::vector<std::string> words = tokenize(line);
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "uci") {
        uciCommand();
    } else if (command == "isready") {
        Output::line("readyok");
    } else if (command == "ucinewgame") {
        stopSearch();
        newGame();
    } else if (command == "position") {
        positionCommand(words);
    } else if (command == "go") {
        goCommand(words);
    } else if (command == "stop") {
        stopSearch();
    } else if (command == "ponderhit") {
        threads.ponderhit();
    } else if (command == "setoption") {
        setOptionCommand(line, words);
    } else if (command == "quit") {
        stopSearch();
        return false;
    } else if (command == "d") {
        printPosition(board, fullMoveNumber);
    } else if (command == "eval") {
        // The net is passed even when "Use NNUE" is off, so its score can be shown; the last
        // argument says which evaluation counts.
        printEvaluation(board, nets.current(), netInUse() != nullptr);
    } else if (command == "debug" || command == "register") {
        // Nothing to do: the engine has no debug mode and needs no registration.
    } else {
        Output::line("info string unknown command " + echo(command));
    }
    return true;
}

void UciEngine::uciCommand() {
    Output::line(std::string("id name ") + ENGINE_NAME);
    Output::line(std::string("id author ") + ENGINE_AUTHOR);
    for (const Option& o : options.all()) Output::line(o.describe());
    Output::line("uciok");
}

// The caller must have stopped the search, since the table and history are emptied here. Clearing
// lastPosition makes a later change of castling mode set up the start position instead of the
// previous game's.
void UciEngine::newGame() {
    threads.table().clear();
    threads.clearHistory();
    board.setStartPosition(castlingMode());
    gameKeys.assign(1, board.key);
    fullMoveNumber = 1;
    lastPosition.clear();
}

// Everything is built in local variables and stored only at the end, so a rejected FEN leaves the
// current board, keys and move number untouched.
void UciEngine::positionCommand(const std::vector<std::string>& words) {
    size_t i = 1;
    Board next;
    int32_t fullMove = 1;
    if (i < words.size() && words[i] == "startpos") {
        next.setStartPosition(castlingMode());
        ++i;
    } else if (i < words.size() && words[i] == "fen") {
        ++i;
        std::string fen;
        for (int field = 0; i < words.size() && words[i] != "moves"; ++field) {
            if (!fen.empty()) fen += ' ';
            fen += words[i];
            // Fields count from 0, so field 5 is the sixth, the full move number: "0 12" at the
            // end of a FEN gives 12. Zero or text that is no number gives 1.
            if (field == 5) fullMove = static_cast<int32_t>(std::clamp<int64_t>(parseInteger(words[i]).value_or(1), 1, 100000));
            ++i;
        }
        // The board makes some position of any text; a mistyped FEN must not become one.
        if (const std::string malformed = fenProblem(fen); !malformed.empty()) {
            Output::line("info string position ignored: " + malformed);
            return;
        }
        next.loadFromFen(fen, castlingMode());
        const std::string problem = positionProblem(next);
        if (!problem.empty()) {
            Output::line("info string position ignored: " + problem);
            return;
        }
    } else {
        Output::line("info string position needs startpos or fen");
        return;
    }
    std::vector<uint64_t> keys(1, next.key);
    if (i < words.size() && words[i] == "moves") {
        for (++i; i < words.size(); ++i) {
            // Moves are played while they are legal; the first that is not ends the list. The
            // promotion letter comes in either case from interfaces; the board reads lower case,
            // and would take any other fifth letter for no promotion at all.
            const PieceColor mover = next.sideToMove;
            std::string move = words[i];
            if (move.size() == 5) move[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(move[4])));
            const bool readable = move.size() == 4 || (move.size() == 5 && std::string_view("qrbn").find(move[4]) != std::string_view::npos);
            // An unreadable move never reaches the board, because the first test short-circuits.
            // The moves before it stay played, and the position they lead to becomes the current
            // one.
            if (!readable || next.playMoves(move) != 1) {
                Output::line("info string moves ignored from '" + echo(words[i]) + "' on: not a legal move here");
                break;
            }
            keys.push_back(next.key);
            // The number goes up after Black's move: from the start position, e2e4 e7e5 g1f3 ends
            // at move 2.
            if (mover == BLACK) ++fullMove;
        }
    }
    board = next;
    gameKeys = std::move(keys);
    fullMoveNumber = fullMove;
    // Kept as words rather than as a board, so that the command can be replayed in the other
    // castling mode.
    lastPosition = words;
}

void UciEngine::goCommand(const std::vector<std::string>& words) {
    // Taken before stopSearch(), so the time spent waiting for the old search counts against this
    // move.
    const Clock::time_point received = Clock::now();
    stopSearch();
    // "perft" anywhere on the line takes over, and the other limits are not read.
    if (std::find(words.begin(), words.end(), "perft") != words.end()) {
        startPerft(words);
        return;
    }
    SearchLimits limits;
    limits.start = received;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "infinite") {
            limits.infinite = true;
            continue;
        }
        if (w == "ponder") {
            limits.ponder = true;
            continue;
        }
        // Takes words up to the next keyword: "searchmoves e2e4 d2d4 depth 6" yields two moves and
        // then a depth. Legality is not checked here.
        if (w == "searchmoves") {
            while (i + 1 < words.size() && !isGoWord(words[i + 1])) limits.searchMoves.push_back(words[++i]);
            continue;
        }
        if (!isGoWord(w) || i + 1 >= words.size()) continue;
        const std::optional<int64_t> number = parseInteger(words[i + 1]);
        // The index does not advance past a word that is no number, so that word is read in its
        // own right: "depth infinite" sets no depth but does set infinite.
        if (!number) continue;
        ++i;
        const int64_t v = *number;
        // A negative clock becomes 0 rather than staying negative, because a time below 0 is
        // treated further down as not sent. The upper bound leaves ample room for later arithmetic
        // in 64 bits.
        const int64_t clamped = std::clamp<int64_t>(v, 0, int64_t(1) << 40);
        if (w == "wtime") {
            limits.time[WHITE] = clamped;
        } else if (w == "btime") {
            limits.time[BLACK] = clamped;
        } else if (w == "winc") {
            limits.increment[WHITE] = clamped;
        } else if (w == "binc") {
            limits.increment[BLACK] = clamped;
        } else if (w == "movestogo") {
            limits.movesToGo = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 10000));
        } else if (w == "movetime") {
            limits.moveTime = clamped;
        } else if (w == "depth") {
            // At least 1, since 0 means no depth limit in the test below: "depth 0" searches to
            // depth 1. The same holds for nodes and mate.
            limits.depth = static_cast<int32_t>(std::clamp<int64_t>(v, 1, 1000));
        } else if (w == "nodes") {
            limits.nodes = static_cast<uint64_t>(std::max<int64_t>(v, 1));
        } else if (w == "mate") {
            limits.mate = static_cast<int32_t>(std::clamp<int64_t>(v, 1, 1000));
        }
    }
    // Only the clock of the side to move times this move; an interface that sent only the
    // other side's clock still gets a timed search, on that clock.
    const int stm = board.sideToMove == BLACK ? BLACK : WHITE;
    // With White to move and only "btime 60000 binc 1000" sent, White gets 60000 and 1000. The
    // increment moves with the clock, replacing any the side to move was given. Flipping the
    // lowest bit relies on the two colours being 0 and 1.
    if (limits.time[stm] < 0 && limits.time[stm ^ 1] >= 0) {
        limits.time[stm] = limits.time[stm ^ 1];
        limits.increment[stm] = limits.increment[stm ^ 1];
    }
    // Without anything that ends it, a search runs until "stop".
    const bool limited = limits.time[stm] >= 0 || limits.moveTime >= 0 || limits.depth > 0 || limits.nodes > 0 ||
                         limits.mate > 0;
    // "ponder", "movestogo" and "searchmoves" do not count as limits, so "go ponder" on its own is
    // infinite as well.
    if (!limited) limits.infinite = true;

    SearchSettings settings;
    settings.multiPV = static_cast<int32_t>(options.value(OptionId::MULTI_PV));
    settings.moveOverhead = options.value(OptionId::MOVE_OVERHEAD);
    // Zero stands for no strength limit; UCI_Elo has no effect while UCI_LimitStrength is off.
    settings.strengthElo = options.isOn(OptionId::LIMIT_STRENGTH) ? static_cast<int32_t>(options.value(OptionId::ELO)) : 0;
    settings.net = netInUse();
    // Has to come before start(), because lines may be reported as soon as the search runs.
    reporter.begin(board, options.isOn(OptionId::SHOW_WDL));
    threads.start(board, gameKeys, limits, settings);
}

void UciEngine::setOptionCommand(const std::string& line, const std::vector<std::string>& words) {
    // setoption name <words...> [value <text>]: the name's words are joined by single blanks
    // (names hold single blanks); the value is the rest of the line as sent, a path with two
    // blanks in a row included, only trimmed at its ends.
    size_t i = 1;
    if (i >= words.size() || words[i] != "name") {
        Output::line("info string setoption needs a name");
        return;
    }
    std::string name;
    for (++i; i < words.size() && words[i] != "value"; ++i) {
        if (!name.empty()) name += ' ';
        name += words[i];
    }
    const bool hasValue = i < words.size();
    // In "setoption name Move Overhead value 50" the word "value" has index 4, so five words are
    // skipped and "50" remains.
    const std::string value = hasValue ? textAfterWords(line, i + 1) : std::string();
    Option* option = options.find(name);
    // Checked before stopSearch(), so a mistyped name does not end a running search.
    if (option == nullptr) {
        Output::line("info string no such option " + echo(name));
        return;
    }
    // Options change what a search uses: a running one ends first.
    stopSearch();
    applyOption(*option, value, hasValue);
}

const nnue::Network* UciEngine::netInUse() const {
    return options.isOn(OptionId::USE_NNUE) ? nets.current() : nullptr;
}

// Needs the search stopped, because a successful select() frees the net loaded before. On failure
// neither the option's text nor the table changes.
void UciEngine::selectNet(Option& option, const std::string& path) {
    const std::string error = nets.select(path);
    if (!error.empty()) {
        Output::line("info string EvalFile not loaded (" + error + "); the current net stays");
        return;
    }
    // Taken from nets rather than from path, so an empty path is stored as the built-in net's
    // name.
    option.text = nets.name();
    // Scores of the old evaluation must not answer for the new one.
    threads.table().clear();
    if (option.text != nnue::DEFAULT_NET_NAME) {
        Output::line("info string EvalFile " + option.text + " loaded");
    } else if (!nets.hasBuiltin()) {
        Output::line("info string this build has no built-in net");
    }
}

// Checks the value, applies its side effect and only then stores it, so a refused value leaves the
// option as it was. Buttons and strings return early and never touch option.value.
void UciEngine::applyOption(Option& option, const std::string& value, bool hasValue) {
    if (option.kind == Option::BUTTON) {
        if (option.id == OptionId::CLEAR_HASH) {
            threads.table().clear();
            threads.clearHistory();
        }
        return;
    }
    if (option.kind == Option::STRING) {
        if (option.id == OptionId::EVAL_FILE) selectNet(option, value);
        return;
    }
    int64_t v = 0;
    if (option.kind == Option::CHECK) {
        // Unlike option names, the value is compared exactly: "True" is refused.
        if (value == "true") {
            v = 1;
        } else if (value == "false") {
            v = 0;
        } else {
            Output::line("info string " + option.name + " takes true or false");
            return;
        }
    } else {
        const std::optional<int64_t> number = hasValue ? parseInteger(value) : std::nullopt;
        if (!number) {
            Output::line("info string " + option.name + " needs a number");
            return;
        }
        // A number out of range is moved to the nearest end and reported: 9000 for Move Overhead
        // becomes 5000.
        v = std::clamp(*number, option.min, option.max);
        if (v != *number) {
            Output::line("info string " + option.name + " set to " + std::to_string(v) + ", the nearest allowed value");
        }
    }
    switch (option.id) {
        case OptionId::HASH:
            if (!threads.table().resize(static_cast<uint64_t>(v))) {
                Output::line("info string cannot allocate " + std::to_string(v) + " MB for Hash; keeping " +
                             std::to_string(threads.table().megabytes()) + " MB");
                // Returns before the value is stored, so the option still holds the previous
                // setting.
                return;
            }
            break;
        case OptionId::THREADS:
            threads.setThreadCount(static_cast<int32_t>(v));
            break;
        case OptionId::USE_NNUE:
            // Stored scores come from the evaluation used so far and would be mixed with those of
            // the other one.
            threads.table().clear();
            if (v != 0 && nets.current() == nullptr) {
                Output::line("info string no net loaded: the hand-written evaluation stays in use");
            }
            break;
        case OptionId::TUNED:
            // Tuned options share one handle, so the parameter is identified by name.
            param::set(option.name, static_cast<int32_t>(v));
            break;
        default:
            break;  // read when a search starts
    }
    const int64_t old = option.value;
    // Must precede the block below, since castlingMode() reads this option. Setting the mode it
    // already has leaves the board alone.
    option.value = v;
    // The position is read again in the other castling mode: its rights and the way castling
    // is written both depend on it.
    if (option.id == OptionId::CHESS960 && old != v) {
        if (lastPosition.empty()) {
            board.setStartPosition(castlingMode());
            gameKeys.assign(1, board.key);
            fullMoveNumber = 1;
        } else {
            // A copy, because positionCommand assigns to lastPosition while the words it was given
            // are still in use.
            const std::vector<std::string> again = lastPosition;
            positionCommand(again);
        }
    }
}

}  // namespace next
