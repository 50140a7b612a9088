#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "uci/engine.h"
#include "uci/input_buffer.h"

int main() {
    // Replies must reach the interface at once, whichever layer writes them.
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    // An interface that goes away closes our output; the engine then ends at end of input
    // instead of dying in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    // Commands are read in blocks from the descriptor, not byte by byte through the unbuffered
    // stream.
    InputBuffer input(STDIN_FILENO);
    std::istream in(&input);
    return runEngine(in);
}
