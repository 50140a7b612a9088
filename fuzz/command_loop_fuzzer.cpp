// Any bytes as the lines of a session through the command loop.
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = tarnwick_fuzz::runSessionCase(std::string(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "session case failed: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
