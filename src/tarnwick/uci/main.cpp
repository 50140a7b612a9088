#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "tarnwick/uci/bench_command.h"
#include "tarnwick/uci/engine.h"
#include "tarnwick/uci/input_buffer.h"

int main(int argc, char** argv) {
    // Replies must reach the interface at once, whichever layer writes them.
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
    // An interface that goes away closes our output; the engine then ends at end of input
    // instead of dying in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && std::strcmp(argv[1], "bench") == 0) return runBenchCommand();
    // Interfaces start the engine without arguments. Anything else is not understood: say so
    // where the protocol does not look, and be the engine as ever.
    if (argc > 1) {
        std::fprintf(stderr, "tarnwick: arguments ignored; the only one understood is \"bench\"\n");
    }
    // Commands are read in blocks from the descriptor, not byte by byte through the unbuffered
    // stream.
    InputBuffer input(STDIN_FILENO);
    std::istream in(&input);
    return runEngine(in);
}
