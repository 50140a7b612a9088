// Splits a command line of the protocol into words and reads numbers from them without ever
// failing: text that is no number reads as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace next {

// Words separated by any run of white space (blanks, tabs, carriage returns).
std::vector<std::string> tokenize(const std::string& line);

// The text of the line after its first `words` words (as tokenize splits it), without the white
// space at either end: an option value exactly as sent, its inner runs of blanks kept.
std::string textAfterWords(const std::string& line, size_t words);

// A decimal integer, optionally signed, clamped to the 64-bit range; nullopt for anything else.
std::optional<int64_t> parseInteger(const std::string& word);

}  // namespace next
