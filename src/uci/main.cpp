#include <csignal>
#include <cstdio>
#include <iostream>

#include "uci/engine.h"

int main() {
    // Replies must reach the interface at once, whichever layer writes them.
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    // An interface that goes away closes our output; the engine then ends at end of input
    // instead of dying in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    return runEngine(std::cin);
}
