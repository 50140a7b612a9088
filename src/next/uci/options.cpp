/*
 * Builds the list of engine options once, with defaults and ranges, and answers lookups by a
 * linear scan over it. The same entries serve both the announcement and the current values, so a
 * change made through the pointer from a lookup is what later reads return.
 */
#include "next/uci/options.h"

#include <algorithm>
#include <cctype>

#include "next/nnue/network.h"
#include "next/search/params.h"
#include "next/search/thread_pool.h"
#include "next/tt/transposition_table.h"

namespace next {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Option::describe() const {
    std::string text = "option name " + name + " type ";
    switch (kind) {
        case SPIN:
            text += "spin default " + std::to_string(defaultValue) + " min " + std::to_string(min) + " max " +
                    std::to_string(max);
            break;
        case CHECK:
            text += std::string("check default ") + (defaultValue ? "true" : "false");
            break;
        case BUTTON:
            text += "button";
            break;
        case STRING:
            // The local string hides the member of the same name, hence the explicit this.
            text += "string default " + this->text;
            break;
    }
    return text;
}

Options::Options() {
    const int64_t maxHash = static_cast<int64_t>(TranspositionTable::MAX_MEGABYTES);
    options = {
        {"Hash", Option::SPIN, 16, 16, 1, maxHash},
        {"Threads", Option::SPIN, 1, 1, 1, ThreadPool::maxThreads()},
        {"Clear Hash", Option::BUTTON, 0, 0, 0, 0},
        {"Move Overhead", Option::SPIN, 30, 30, 0, 5000},
        {"MultiPV", Option::SPIN, 1, 1, 1, 256},
        {"Ponder", Option::CHECK, 0, 0, 0, 1},
        {"UCI_LimitStrength", Option::CHECK, 0, 0, 0, 1},
        {"UCI_Elo", Option::SPIN, 3000, 3000, 1000, 3000},
        // The network when there is one (the hand-written evaluation otherwise), and the file
        // of another net; <default> is the one built in.
        {"Use NNUE", Option::CHECK, nnue::embedded() != nullptr, nnue::embedded() != nullptr, 0, 1},
        {"EvalFile", Option::STRING, 0, 0, 0, 0, std::string(nnue::DEFAULT_NET_NAME)},
        {"UCI_Chess960", Option::CHECK, 0, 0, 0, 1},
        {"UCI_ShowWDL", Option::CHECK, 0, 0, 0, 1},
    };
    // In a tuning build each search parameter becomes a spin option too, starting at its compiled
    // value.
    if (param::TUNABLE) {
        for (const param::Info& p : param::TABLE) options.push_back({p.name, Option::SPIN, p.value, p.value, p.min, p.max});
    }
}

// The pointer goes into the vector, which grows only in the constructor, so it stays valid as long
// as this object keeps its list.
Option* Options::find(const std::string& name) {
    for (Option& o : options) {
        if (sameName(o.name, name)) return &o;
    }
    return nullptr;
}

// Unlike find, this compares case exactly, and an unknown name gives 0 rather than an error:
// "Hash" starts at 16, but "hash" yields 0.
int64_t Options::get(const std::string& name) const {
    for (const Option& o : options) {
        if (o.name == name) return o.value;
    }
    return 0;
}

}  // namespace next
