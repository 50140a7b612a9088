// Any bytes as a FEN text: the board stays consistent through every make and take-back, and a
// shallow search answers with a legal move or "(none)" exactly when there is none.
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = tarnwick_fuzz::runFenCase(std::string(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "FEN case failed: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
