/*
 * Turns the words of the command line into AnalyseOptions and supplies the help text and the
 * processor count. parseOptions walks the words once: options that take a whole number go through
 * the COUNT_OPTIONS table, the others through a chain of comparisons. Each value is checked by
 * wholeNumber or share, or for being non-empty, before it is stored, and the first mistake ends
 * the parse with a message in error. Rules that span several options, the order of the thresholds
 * and the default limit, are applied after the last word.
 */
#include "next/analyse/analyse_options.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "next/tt/transposition_table.h"

namespace next::analyse {

namespace {

constexpr int32_t MAX_THREADS = 256;
constexpr int32_t MAX_DEPTH = 100;
// One day in milliseconds, 86,400,000. The LL suffix makes the product 64-bit from the first
// factor on.
constexpr int64_t MAX_MOVE_TIME = 24LL * 3600 * 1000;

// Accepts plain decimal digits only, so signs, spaces and points are refused, and leaves value
// untouched on failure.
bool wholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
    // Nineteen digits are at most 9,999,999,999,999,999,999, below the 64-bit limit of about
    // 1.8e19, so the sum in the loop cannot wrap around. Leading zeros count towards the length.
    if (text.empty() || text.size() > 19) return false;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n < low || n > high) return false;
    value = n;
    return true;
}

// Reads a fraction above 0 and up to 1 inclusive, in whatever notation strtod takes, such as "0.1"
// or "1e-1". The decimal point follows the C locale in force.
bool share(const std::string& text, double& value) {
    if (text.empty() || text.size() > 32) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the last character, so "0.2x" is refused. isfinite is needed for
    // NaN, which would pass both range comparisons because each of them is false for it.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0.0 || v > 1.0) return false;
    value = v;
    return true;
}

// The options that take a whole number from 1 on: its highest value, what it counts (for the
// message) and where it goes.
struct CountOption {
    const char* name;
    uint64_t high;
    const char* what;
    void (*store)(AnalyseOptions&, uint64_t);
};

// A new whole-number option needs just a row here, plus its line in usageText. The highest value
// also guards the narrowing casts: whatever is stored in an int32_t must have a limit that fits
// one. The lambdas capture nothing, which lets them convert to plain function pointers.
const CountOption COUNT_OPTIONS[] = {
    {"--nodes", UINT64_MAX / 4, "nodes", [](AnalyseOptions& o, uint64_t n) { o.limits.nodes = n; }},
    {"--depth", MAX_DEPTH, "a depth", [](AnalyseOptions& o, uint64_t n) { o.limits.depth = static_cast<int32_t>(n); }},
    {"--movetime", MAX_MOVE_TIME, "milliseconds",
     [](AnalyseOptions& o, uint64_t n) { o.limits.moveTime = static_cast<int64_t>(n); }},
    {"--threads", MAX_THREADS, "threads", [](AnalyseOptions& o, uint64_t n) { o.limits.threads = static_cast<int32_t>(n); }},
    {"--jobs", MAX_THREADS, "games", [](AnalyseOptions& o, uint64_t n) { o.jobs = static_cast<int32_t>(n); }},
    {"--hash", TranspositionTable::MAX_MEGABYTES, "megabytes", [](AnalyseOptions& o, uint64_t n) { o.limits.hashMb = n; }},
    {"--line-plies", MAX_DEPTH, "plies",
     [](AnalyseOptions& o, uint64_t n) { o.annotate.linePlies = static_cast<int32_t>(n); }},
};

}  // namespace

int32_t processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than the machine has, for
    // example under taskset. The call can fail, such as when the kernel's mask is larger than
    // cpu_set_t, and then the count below is used.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    // hardware_concurrency may return 0 when the number is unknown, so 1 is the least this
    // function returns; callers can rely on a positive count.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int32_t>(hardware) : 1;
}

namespace {

// A threshold as the help shows it, two decimals: the default comes from AnnotateSettings alone.
std::string threshold(double value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

}  // namespace

// The node count and the three thresholds are inserted from the constants in use, while the other
// defaults are written out in the text and must be changed here by hand.
std::string usageText() {
    const AnnotateSettings defaults;
    return "usage: tarnwick-next analyse [options] [GAMES.pgn | -]\n"
           "Reads the games of a PGN file (or standard input), searches every position of each,\n"
           "and writes the games back with evaluations, marked mistakes and better lines.\n"
           "  -o, --output FILE     write the annotated games there (default: standard output)\n"
           "  --nodes N             nodes per position (default " +
           std::to_string(DEFAULT_NODES) +
           " when no limit is given)\n"
           "  --depth N             depth per position\n"
           "  --movetime MS         milliseconds per position\n"
           "  --threads N           search threads per game (default 1)\n"
           "  --jobs N              games analysed at once (default: processors / threads)\n"
           "  --hash MB             transposition table per game in megabytes (default 16)\n"
           "  --inaccuracy X        expected-score drop marked ?! (default " + threshold(defaults.inaccuracy) + ")\n"
           "  --mistake X           expected-score drop marked ? (default " + threshold(defaults.mistake) + ")\n"
           "  --blunder X           expected-score drop marked ?? (default " + threshold(defaults.blunder) + ")\n"
           "  --line-plies N        plies of a better line (default 8)\n"
           "  --no-lines            no better lines after marked moves\n"
           "  --show-depth          write the depth in the evaluation: [%eval 0.17,18]\n"
           "  --strip               drop the input's comments, variations and NAGs\n"
           "  --svg DIR             write one SVG picture of each game into DIR\n"
           "  --quiet               no progress line and no summary on standard error\n"
           "  -h, --help            this text\n";
}

bool parseOptions(const std::vector<std::string>& words, AnalyseOptions& options, std::string& error) {
    // Starts from the defaults, so nothing from an earlier use of the object survives. After a
    // failure the object holds whatever was parsed up to that word.
    options = AnalyseOptions();
    bool inputGiven = false;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = word.find('=');
        // Only words starting with "--" are split, at their first "=". "--svg=a=b" gives the value
        // "a=b", "-o=x" is not split, and an input file named "a=b.pgn" stays whole.
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            hasValue = true;
        }
        // The value of an option that takes one: after "=" or the next word.
        const auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= words.size()) {
                error = word + " needs a value";
                return false;
            }
            // Moves the loop index on, so the value is not parsed again as a word of its own. It
            // is taken even if it starts with a dash: "--depth --quiet" fails with "--quiet" as
            // the bad number.
            value = words[++i];
            return true;
        };
        // Always returns false, so that a caller can set the message and leave in one statement.
        const auto bad = [&](const std::string& what) {
            error = word + " takes " + what + ", not \"" + value + "\"";
            return false;
        };
        const auto count = std::find_if(std::begin(COUNT_OPTIONS), std::end(COUNT_OPTIONS),
                                        [&](const CountOption& c) { return word == c.name; });
        if (count != std::end(COUNT_OPTIONS)) {
            uint64_t n = 0;
            if (!takeValue()) return false;
            // The lower bound of 1 keeps 0 free to mean "not given" in the limits tested at the
            // end. "--depth=0" yields: --depth takes a depth from 1 to 100, not "0".
            if (!wholeNumber(value, 1, count->high, n)) {
                return bad(std::string(count->what) + " from 1 to " + std::to_string(count->high));
            }
            count->store(options, n);
        } else if (word == "-h" || word == "--help") {
            options.help = true;
        } else if (word == "-o" || word == "--output") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("a file name");
            options.output = value;
        } else if (word == "--inaccuracy" || word == "--mistake" || word == "--blunder") {
            if (!takeValue()) return false;
            double v = 0;
            if (!share(value, v)) return bad("a share of the expected score above 0 and at most 1");
            (word == "--inaccuracy" ? options.annotate.inaccuracy
             : word == "--mistake"  ? options.annotate.mistake
                                    : options.annotate.blunder) = v;
        } else if (word == "--svg") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("a folder");
            options.svgDir = value;
        } else if (hasValue) {
            error = word + " takes no value";
            return false;
        } else if (word == "--no-lines") {
            options.annotate.betterLines = false;
        } else if (word == "--show-depth") {
            options.annotate.showDepth = true;
        } else if (word == "--strip") {
            options.annotate.keepAnnotations = false;
        } else if (word == "--quiet") {
            options.quiet = true;
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return false;
        } else {
            if (inputGiven) {
                error = "one input file at most (\"" + options.input + "\" and \"" + word + "\")";
                return false;
            }
            options.input = word;
            inputGiven = true;
        }
    }
    const AnnotateSettings& a = options.annotate;
    // Checked after the loop because the options may come in any order and a given threshold must
    // also fit the defaults of those left out. Equal values pass: 0.1, 0.1 and 0.3 are accepted,
    // 0.2, 0.1 and 0.3 are not.
    if (!(a.inaccuracy <= a.mistake && a.mistake <= a.blunder)) {
        error = "the thresholds must grow: --inaccuracy <= --mistake <= --blunder";
        return false;
    }
    // The default node count applies only when none of the three limits is set; "--depth 12" alone
    // therefore searches without a node limit.
    if (options.limits.nodes == 0 && options.limits.depth == 0 && options.limits.moveTime == 0) {
        options.limits.nodes = DEFAULT_NODES;
    }
    return true;
}

}  // namespace next::analyse
