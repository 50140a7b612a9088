// Any bytes as a move list, from the start position and from a FEN on the first line.
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = tarnwick_fuzz::runMoveListCase(std::string(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "move-list case failed: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
