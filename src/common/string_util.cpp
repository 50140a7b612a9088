/*
 * Static text helpers that cut, test, convert and tidy strings. The two cutting functions return
 * an empty string when their first marker is absent; an exception while cutting is reported
 * through Output::line and ends in the same empty result, so callers cannot tell the cases apart.
 * No state is kept between calls.
 */
#include "common/string_util.h"

#include <cctype>
#include <climits>
#include <exception>
#include <sstream>

#include "common/output.h"

namespace {

std::string reportCutFailure(const std::exception& e) {
    Output::line(std::string("Exception(StringUtil): ") + e.what());
    return std::string();
}

}  // namespace

bool StringUtil::contains(const std::string& text, const std::string& token) {
    return text.find(token) != std::string::npos;
}

std::string StringUtil::getStringAfter(const std::string& text, const std::string& marker) {
    try {
        size_t p = text.find(marker);
        if (p == std::string::npos) return std::string();
        return text.substr(p + marker.size());
    } catch (const std::exception& e) {
        return reportCutFailure(e);
    }
}

// An end marker that is absent, or whose first occurrence lies before the position after the start
// marker, yields the whole remainder.
std::string StringUtil::getMiddleString(const std::string& text, const std::string& start, const std::string& end) {
    try {
        size_t p = text.find(start);
        size_t q = text.find(end);
        if (p == std::string::npos) return std::string();
        size_t a = p + start.size();
        if (q != std::string::npos && q >= a) return text.substr(a, q - a);
        return text.substr(a);
    } catch (const std::exception& e) {
        return reportCutFailure(e);
    }
}

int32_t StringUtil::toInt(const std::string& text) {
    // strtol semantics (white space, sign, digits), but saturating at the 32-bit range instead
    // of overflowing, on both builds.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // Widened before negation, because 2147483648 does not fit in 32 bits.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : static_cast<int64_t>(INT32_MAX);
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        // Once value reaches the limit, further digits are consumed but ignored, so the 64-bit
        // product cannot overflow: "-3000000000" is clamped to 2147483648 at its last digit and
        // returns -2147483648.
        if (value < limit) {
            value = value * 10 + (text[i] - '0');
            if (value > limit) value = limit;
        }
        ++i;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string StringUtil::toStr(int32_t n) {
    std::ostringstream out;
    out << n;
    return out.str();
}

// Keeps the last blank of each run, so three blanks become one; leading and trailing runs also
// shrink to one, and tabs stay.
void StringUtil::collapseBlanks(std::string& text) {
    std::string r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') continue;
        r.push_back(text[i]);
    }
    text.swap(r);
}
