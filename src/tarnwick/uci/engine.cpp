/*
 * Runs one engine session, from start-up to exit status. The core comes up first, the Uci
 * singleton then receives the options, and readCommand and execute alternate until a command is
 * QUIT. Only after that are the options deleted and the agent's table released.
 */
#include "tarnwick/uci/engine.h"

#include <unistd.h>

#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "board/zobrist.h"
#include "common/output.h"
#include "common/string_util.h"
#include "tarnwick/uci/uci.h"
#include "tarnwick/uci/uci_option.h"

void startEngineCore() {
    initRandomGenerator();
    initializeZobristKeys();
    SearchAgent::getInstance();
}

void shutdownEngineCore() {
    SearchAgent::getInstance().releaseTables();
}

int32_t defaultThreadCount() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown, which becomes 1 thread; 6 stays 6 and 16 becomes
    // 8, the maximum that "Threads" announces.
    if (online < 1) return 1;
    return online > 8 ? 8 : static_cast<int32_t>(online);
}

std::vector<UciOption*> createEngineOptions() {
    // What "uci" announces only: the agent keeps its own start values until a setoption.
    const std::string threads = StringUtil::toStr(defaultThreadCount());
    std::vector<UciOption*> options;
    options.push_back(new UciOption("Hash", SPIN_OPTION, "128", "128", 1, 4096, ""));
    options.push_back(new UciOption("Threads", SPIN_OPTION, threads, threads, 1, 8, ""));
    options.push_back(new UciOption("Clear Hash", BUTTON_OPTION, "", ""));
    return options;
}

int runEngine(std::istream& in) {
    startEngineCore();
    Uci& uci = Uci::getInstance();
    uci.setOptions(createEngineOptions());

    Output::line(engineBanner());

    int32_t command;
    do {
        command = uci.readCommand(in);
        uci.execute();
    } while (command != QUIT);

    uci.clearOptions();
    shutdownEngineCore();
    return 0;
}
