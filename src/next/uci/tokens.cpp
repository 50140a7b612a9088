/*
 * Cuts protocol lines into words and reads integers by hand, without exceptions. tokenize and
 * textAfterWords share isBlank, so a word count taken from one is valid in the other.
 */
#include "next/uci/tokens.h"

#include <limits>

namespace next {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> words;
    std::string current;
    for (const char c : line) {
        if (isBlank(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before the next word.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::string textAfterWords(const std::string& line, size_t words) {
    size_t at = 0;
    for (size_t w = 0; w < words; ++w) {
        while (at < line.size() && isBlank(line[at])) ++at;
        while (at < line.size() && !isBlank(line[at])) ++at;
    }
    while (at < line.size() && isBlank(line[at])) ++at;
    // With too few words, at has reached the end and the result is empty.
    size_t end = line.size();
    while (end > at && isBlank(line[end - 1])) --end;
    return line.substr(at, end - at);
}

std::optional<int64_t> parseInteger(const std::string& word) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    if (i == word.size()) return std::nullopt;
    // Kept as a negative number while reading, so the lowest value fits as well.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    bool saturated = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Once clamped, the remaining characters are still checked, so a long number ending in a
        // letter is refused.
        if (saturated) continue;
        // Tests for overflow before multiplying. Division rounds towards zero: with value
        // -922337203685477580 a digit 8 still fits and gives exactly the lowest value, while a 9
        // saturates.
        if (value < (lowest + digit) / 10) {
            saturated = true;
            value = lowest;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so negating it would overflow.
    if (value == lowest) return std::numeric_limits<int64_t>::max();
    return -value;
}

}  // namespace next
