/*
 * Turns a PGN text into annotated games with a group of workers. run parses the words, loads the
 * whole input, opens the output and counts the games before a search starts. One Session is then
 * shared by the calling thread and the extra workers: work takes the next game under readLock,
 * searches it with no lock held, and hands the text to deliver, which restores input order under
 * writeLock. A failed write to the output sets an atomic flag that stops workers from taking
 * further games and makes the exit status 1. Session holds references to objects owned by run, so
 * run joins the workers before returning.
 */
#include "next/analyse/analyse_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/output.h"
#include "next/analyse/analyse_options.h"
#include "next/analyse/annotator.h"
#include "next/analyse/pgn_reader.h"
#include "next/analyse/pgn_writer.h"
#include "next/analyse/progress.h"
#include "next/analyse/svg_chart.h"

namespace next::analyse {

namespace {

const char* const NAME = "tarnwick-next analyse: ";

// A tag value fit for a terminal: printable, and not too long.
std::string shown(const std::string& value) {
    std::string out;
    for (const char c : value) {
        // The limit is tested before a character is added, so a value of exactly 60 bytes is shown
        // whole and one of 61 becomes its first 60 bytes and "...".
        if (out.size() >= 60) {
            out += "...";
            break;
        }
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative,
        // count as below 32 and turn every non-ASCII letter into question marks.
        out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    }
    return out;
}

std::string tagsText(const PgnGame& game) {
    std::string out;
    for (const PgnTag& t : game.tags) {
        if (!out.empty()) out += ' ';
        out += '[';
        out += shown(t.name);
        out += " \"";
        out += shown(t.value);
        out += "\"]";
    }
    return out.empty() ? std::string("(no tags)") : out;
}

bool readInput(const std::string& name, std::string& text, std::string& error) {
    std::ostringstream all;
    if (name.empty() || name == "-") {
        all << std::cin.rdbuf();
        if (std::cin.bad()) {
            error = "cannot read standard input";
            return false;
        }
    } else {
        std::error_code code;
        // On Linux a folder can be opened for reading and fails only when read, so it is told
        // apart here to give a clear message. The error_code overload keeps a missing path from
        // throwing; the open below reports that case.
        if (std::filesystem::is_directory(name, code)) {
            error = "\"" + name + "\" is a folder, not a PGN file";
            return false;
        }
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            error = "cannot open \"" + name + "\"";
            return false;
        }
        all << in.rdbuf();
        // Only bad() is tested on the source. An empty file sets failbit on the string stream it
        // is copied into, not here, so it passes as an empty text with no games.
        if (in.bad()) {
            error = "cannot read \"" + name + "\"";
            return false;
        }
    }
    text = all.str();
    return true;
}

// The games of the input, counted before the analysis so that the progress line knows the
// whole.
void countWork(const std::string& text, int64_t& games, int64_t& positions) {
    std::istringstream in(text);
    PgnReader reader(in);
    RawGame raw;
    PgnGame game;
    std::string problem;
    games = positions = 0;
    while (reader.next(raw)) {
        ++games;
        // One more than the number of move nodes, because the starting position counts too: 80
        // nodes give 81 positions. An unreadable game raises the game count only.
        if (readGame(raw, game, problem)) positions += static_cast<int64_t>(game.moves.nodes.size()) + 1;
    }
}

// Numbers a move from its ply, 0 being the first move of the game. Black to move at the start
// shifts the count by one half-move. With first move number 1 and White to start, ply 3 gives 1 +
// 3 / 2 = 2 and an odd remainder, so "2... "; with Black to start, ply 0 gives "1... " and ply 1
// gives "2. ".
std::string moveLabel(const PgnGame& game, int64_t ply, const PgnNode& node, int32_t nag) {
    const int64_t fromStart = ply + (game.start.sideToMove == BLACK ? 1 : 0);
    std::string label = std::to_string(game.firstMoveNumber + fromStart / 2);
    label += fromStart % 2 == 0 ? ". " : "... ";
    label += node.san;
    label += nag == NAG_BLUNDER ? "??" : nag == NAG_MISTAKE ? "?" : "?!";
    return label;
}

GameChart chartOf(const PgnGame& game, const GameAnalysis& analysis) {
    GameChart chart;
    const std::string white = game.tag("White").empty() ? "?" : game.tag("White");
    const std::string black = game.tag("Black").empty() ? "?" : game.tag("Black");
    chart.title = white + " - " + black + ", " + game.result;
    for (const char* name : {"Event", "Site", "Date", "Round"}) {
        const std::string value = game.tag(name);
        if (value.empty() || value.find_first_not_of("?.") == std::string::npos) continue;
        if (!chart.subtitle.empty()) chart.subtitle += ", ";
        chart.subtitle += std::string(name) == "Round" ? "round " + value : value;
    }
    chart.whiteExpected = analysis.whiteExpected;
    chart.firstMoveNumber = game.firstMoveNumber;
    chart.blackMovesFirst = game.start.sideToMove == BLACK;
    for (const MoveMark& mark : analysis.marks) {
        // A mark's ply is used directly as an index into the game's nodes, so the marks must come
        // from the analysis of this same game.
        const PgnNode& node = game.moves.nodes[static_cast<size_t>(mark.ply)];
        chart.marks.push_back({mark.ply, mark.nag, moveLabel(game, mark.ply, node, mark.nag)});
    }
    return chart;
}

// The games in flight: read one at a time by whichever worker is free, written in input order.
class Session {
public:
    Session(const AnalyseOptions& o, const std::string& text, std::ostream& out, Progress& p)
        : options(o), input(text), reader(input), output(out), progress(p) {}

    // The loop of one worker, run by several threads at once. The searcher and annotator are
    // local, so no search state is shared between games in flight, and both are reused from one
    // game to the next.
    void work() {
        PositionSearcher searcher(options.limits);
        Annotator annotator(options.annotate, searcher);
        for (;;) {
            RawGame raw;
            PgnGame game;
            bool readable = false;
            {
                std::lock_guard<std::mutex> lock(readLock);
                // Once a write has failed no new game is taken, though games already being
                // searched still run to their end. The reader is shared, so next may be called
                // only under this lock.
                if (failed.load() || !reader.next(raw)) return;
                std::string problem;
                readable = readGame(raw, game, problem);
                if (!readable) {
                    progress.message(std::string(NAME) + "game " + std::to_string(raw.number) +
                                     " cannot be read, written back unchanged: " + problem + "\n  " + tagsText(game));
                }
            }
            int64_t marks[3] = {0, 0, 0};
            std::string text;
            if (readable) {
                // The callback runs with neither lock held, possibly in several workers at the
                // same moment, so Progress has to cope with concurrent calls.
                const GameAnalysis analysis = annotator.annotate(game, [&] { progress.positionDone(); });
                for (const MoveMark& m : analysis.marks) {
                    ++marks[m.nag == NAG_DUBIOUS ? 0 : m.nag == NAG_MISTAKE ? 1 : 2];
                }
                text = writeGame(game);
                if (!options.svgDir.empty()) writeChart(raw.number, game, analysis);
            } else {
                // The blank line separates the raw text from the game that follows it.
                text = raw.text + "\n\n";
            }
            deliver(raw.number, std::move(text));
            progress.gameDone(readable, marks);
        }
    }

    bool ok() const { return !failed.load(); }

private:
    // Stores a finished game, then writes the unbroken run that starts at nextToWrite. If games 2
    // and 3 finish first, they wait in pending; when game 1 arrives, all three go out in order.
    // This needs game numbers that start at 1 without gaps, and every game taken must be
    // delivered, even an unreadable one, or the later ones would wait forever.
    void deliver(int64_t number, std::string text) {
        std::lock_guard<std::mutex> lock(writeLock);
        pending.emplace(number, std::move(text));
        for (auto it = pending.find(nextToWrite); it != pending.end(); it = pending.find(nextToWrite)) {
            output << it->second;
            output.flush();
            pending.erase(it);
            ++nextToWrite;
        }
        // exchange returns the old value, so the message appears once however many later
        // deliveries find the stream broken.
        if (!output && !failed.exchange(true)) progress.message(std::string(NAME) + "cannot write the annotated games");
    }

    void writeChart(int64_t number, const PgnGame& game, const GameAnalysis& analysis) {
        const std::filesystem::path path =
            std::filesystem::path(options.svgDir) / chartFileName(number, game.tag("White"), game.tag("Black"));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << chartSvg(chartOf(game, analysis));
        // Closing flushes the buffer, so the test after it also sees errors that arise only then.
        // A chart that fails is reported but leaves the failed flag alone, and the games go on.
        file.close();
        if (!file) progress.message(std::string(NAME) + "cannot write " + path.string());
    }

    const AnalyseOptions& options;
    // Must stay declared before reader: members are initialised in declaration order, and reader
    // is built on this stream.
    std::istringstream input;
    PgnReader reader;
    std::ostream& output;
    Progress& progress;
    std::mutex readLock;
    std::mutex writeLock;
    std::map<int64_t, std::string> pending;  // written games waiting for those before them
    int64_t nextToWrite = 1;
    std::atomic<bool> failed{false};
};

}  // namespace

int run(const std::vector<std::string>& words) {
    AnalyseOptions options;
    std::string error;
    if (!parseOptions(words, options, error)) {
        std::fprintf(stderr, "%s%s\n%s", NAME, error.c_str(), usageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    std::string text;
    // The whole input is in memory before the output is opened with trunc, so both may name the
    // same file, and an unreadable input leaves an existing output untouched.
    if (!readInput(options.input, text, error)) {
        std::fprintf(stderr, "%s%s\n", NAME, error.c_str());
        return 1;
    }
    std::ofstream file;
    if (!options.output.empty()) {
        file.open(options.output, std::ios::binary | std::ios::trunc);
        if (!file) {
            std::fprintf(stderr, "%scannot write \"%s\"\n", NAME, options.output.c_str());
            return 1;
        }
    }
    if (!options.svgDir.empty()) {
        std::error_code code;
        std::filesystem::create_directories(options.svgDir, code);
        // The result of create_directories is not examined; what counts is that a folder is there
        // afterwards, whether new or old.
        if (!std::filesystem::is_directory(options.svgDir, code)) {
            std::fprintf(stderr, "%scannot make the folder \"%s\"\n", NAME, options.svgDir.c_str());
            return 1;
        }
    }
    // Anything the search might say goes to standard error, never among the games.
    Output::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    int64_t games = 0, positions = 0;
    countWork(text, games, positions);
    Progress progress(games, positions, !options.quiet && isatty(STDERR_FILENO) == 1);
    std::ostream& out = options.output.empty() ? std::cout : static_cast<std::ostream&>(file);
    Session session(options, text, out, progress);

    const int32_t threads = std::max(1, options.limits.threads);
    // With more threads per game than processors the division gives 0, hence the lower bound of 1.
    int32_t jobs = options.jobs > 0 ? options.jobs : std::max(1, processorCount() / threads);
    // No more workers than games, but at least one for an empty input. With 8 processors, 2
    // threads per game and 3 games, 8 / 2 = 4 is cut to 3.
    jobs = static_cast<int32_t>(std::clamp<int64_t>(games, 1, jobs));
    std::vector<std::thread> workers;
    for (int32_t j = 1; j < jobs; ++j) {
        try {
            workers.emplace_back([&session] { session.work(); });
        } catch (const std::system_error&) {
            break;  // fewer games at once; the ones started do all the work
        }
    }
    // The calling thread is a worker too, which is why the loop above starts at 1; a single job
    // creates no thread.
    session.work();
    for (std::thread& t : workers) t.join();

    const std::string summary = progress.finish();
    if (!options.quiet) std::fprintf(stderr, "%s%s\n", NAME, summary.c_str());
    Output::setSink(nullptr);
    if (file.is_open()) {
        file.close();
        // The last buffered bytes may fail only on closing, for instance on a full disk. When the
        // session has already reported a write error, no second message is printed.
        if (!file && session.ok()) {
            std::fprintf(stderr, "%scannot write \"%s\"\n", NAME, options.output.c_str());
            return 1;
        }
    }
    return session.ok() ? 0 : 1;
}

}  // namespace next::analyse
