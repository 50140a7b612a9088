// The default net, the file src/next/nnue/default.nnue as it is, assembled into the read-only
// data of the executable so that the engine needs no file to start. The build names the file
// in TARNWICK_DEFAULT_NET; a build without one has no net and evaluates by hand.
#include "next/nnue/network.h"

#ifdef TARNWICK_DEFAULT_NET
asm(".section .rodata\n"
    ".balign 64\n"
    "tarnwick_next_net_begin:\n"
    ".incbin \"" TARNWICK_DEFAULT_NET "\"\n"
    "tarnwick_next_net_end:\n"
    ".balign 4\n"
    "tarnwick_next_net_size:\n"
    ".long tarnwick_next_net_end - tarnwick_next_net_begin\n"
    ".globl tarnwick_next_net_begin_ref\n"
    "tarnwick_next_net_begin_ref = tarnwick_next_net_begin\n"
    ".globl tarnwick_next_net_size_ref\n"
    "tarnwick_next_net_size_ref = tarnwick_next_net_size\n"
    ".previous\n");
extern "C" const uint8_t tarnwick_next_net_begin_ref[];
extern "C" const uint32_t tarnwick_next_net_size_ref;
#endif

namespace next::nnue {

const uint8_t* embeddedNetBytes(size_t& size) {
#ifdef TARNWICK_DEFAULT_NET
    size = tarnwick_next_net_size_ref;
    return tarnwick_next_net_begin_ref;
#else
    size = 0;
    return nullptr;
#endif
}

}  // namespace next::nnue
