/*
 * Builds the 64 square names from file and rank, so 28 gives e4.
 */
#include "board/tables.h"

const std::array<std::string, 64> squareToString = [] {
    std::array<std::string, 64> names;
    for (int s = 0; s < 64; ++s) {
        names[s] = std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
    }
    return names;
}();
