/*
 * Builds the option list and answers lookups by handle or by name. The constructor fills the
 * vector once, each entry starting at its default; describe() turns an entry into its "uci" reply
 * line, while value() and text() read the current setting through at(). Because at() indexes the
 * vector by the handle's number, the position of an entry matters as much as its content. Range
 * checks and side effects are left to the caller, which writes through the pointer find() returns.
 */
#include "next/uci/options.h"

#include <cassert>
#include <cctype>

#include "next/nnue/network.h"
#include "next/search/params.h"
#include "next/search/thread_pool.h"
#include "next/tt/transposition_table.h"

namespace next {

namespace {

// The casts matter: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

Option spin(OptionId id, const char* name, int64_t value, int64_t min, int64_t max) {
    return {id, name, Option::SPIN, value, value, min, max};
}

Option check(OptionId id, const char* name, bool value) {
    return {id, name, Option::CHECK, value, value, 0, 1};
}

}  // namespace

// Reports the default, not the current value: the Hash line begins "option name Hash type spin
// default 16 min 1" even after Hash was changed.
std::string Option::describe() const {
    std::string line = "option name " + name + " type ";
    switch (kind) {
        case SPIN:
            line += "spin default " + std::to_string(defaultValue) + " min " + std::to_string(min) + " max " +
                    std::to_string(max);
            break;
        case CHECK:
            line += std::string("check default ") + (defaultValue ? "true" : "false");
            break;
        case BUTTON:
            line += "button";
            break;
        case STRING:
            line += "string default " + defaultText;
            break;
    }
    return line;
}

Options::Options(bool haveNet) {
    const int64_t maxHash = static_cast<int64_t>(TranspositionTable::MAX_MEGABYTES);
    const std::string defaultNet = nnue::DEFAULT_NET_NAME;
    options = {
        spin(OptionId::HASH, "Hash", 16, 1, maxHash),
        spin(OptionId::THREADS, "Threads", 1, 1, ThreadPool::maxThreads()),
        {OptionId::CLEAR_HASH, "Clear Hash", Option::BUTTON, 0, 0, 0, 0},
        spin(OptionId::MOVE_OVERHEAD, "Move Overhead", 30, 0, 5000),
        spin(OptionId::MULTI_PV, "MultiPV", 1, 1, 256),
        check(OptionId::PONDER, "Ponder", false),
        check(OptionId::LIMIT_STRENGTH, "UCI_LimitStrength", false),
        spin(OptionId::ELO, "UCI_Elo", 3000, 1000, 3000),
        // The network when there is one (the hand-written evaluation otherwise), and the file
        // of another net; <default> is the one built in.
        check(OptionId::USE_NNUE, "Use NNUE", haveNet),
        {OptionId::EVAL_FILE, "EvalFile", Option::STRING, 0, 0, 0, 0, defaultNet, defaultNet},
        check(OptionId::CHESS960, "UCI_Chess960", false),
        check(OptionId::SHOW_WDL, "UCI_ShowWDL", false),
    };
    // An entry out of enumerator order would make at() return a different option, silently so
    // where assertions are compiled out.
    for (size_t i = 0; i < options.size(); ++i) assert(options[i].id == static_cast<OptionId>(i));
    assert(options.size() == static_cast<size_t>(OptionId::TUNED));
    if (param::TUNABLE) {
        // These share one handle, so only find() can tell them apart. They come last to leave the
        // fixed positions intact.
        for (const param::Info& p : param::TABLE) options.push_back(spin(OptionId::TUNED, p.name, p.value, p.min, p.max));
    }
}

// The pointer stays good because the vector does not grow after construction.
Option* Options::find(const std::string& name) {
    for (Option& o : options) {
        if (sameName(o.name, name)) return &o;
    }
    return nullptr;
}

const Option& Options::at(OptionId id) const {
    // Only the options every build declares have a handle; they stand in the order of theirs.
    assert(id < OptionId::TUNED);
    return options[static_cast<size_t>(id)];
}

int64_t Options::value(OptionId id) const {
    const Option& o = at(id);
    assert(o.kind == Option::SPIN || o.kind == Option::CHECK);
    return o.value;
}

const std::string& Options::text(OptionId id) const {
    const Option& o = at(id);
    assert(o.kind == Option::STRING);
    return o.text;
}

}  // namespace next
