// The nets an engine evaluates with: the one built in (never freed) and at most one loaded
// from a file by EvalFile, which is freed as soon as another takes its place. Changed only
// between searches: a search is handed the net it uses when it starts.
#pragma once

#include <memory>
#include <string>

#include "next/nnue/network.h"

namespace next {

class NetChoice {
public:
    NetChoice() : builtin(nnue::embedded()) {}

    // The net EvalFile names: DEFAULT_NET_NAME or nothing for the built-in one, else a file.
    // Empty when it is now in use, else why not (the current net then stays).
    std::string select(const std::string& path);

    // The net in use: the loaded one, else the built-in one; nullptr when there is neither.
    const nnue::Network* current() const { return loaded ? loaded.get() : builtin; }
    // The name EvalFile holds for it.
    const std::string& name() const { return currentName; }
    bool hasBuiltin() const { return builtin != nullptr; }

private:
    const nnue::Network* builtin;
    std::unique_ptr<nnue::Network> loaded;
    std::string currentName = nnue::DEFAULT_NET_NAME;
};

}  // namespace next
