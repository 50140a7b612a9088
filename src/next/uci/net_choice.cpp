#include "next/uci/net_choice.h"

namespace next {

std::string NetChoice::select(const std::string& path) {
    if (path.empty() || path == nnue::DEFAULT_NET_NAME) {
        loaded.reset();
        currentName = nnue::DEFAULT_NET_NAME;
        return std::string();
    }
    std::string error;
    std::unique_ptr<nnue::Network> net = nnue::loadFile(path, error);
    if (!net) return error;
    // The old net goes now: no search runs, and the next one is handed the new net.
    loaded = std::move(net);
    currentName = path;
    return std::string();
}

}  // namespace next
