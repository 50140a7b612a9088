/*
 * Pins down the text helpers of StringUtil: searching and cutting strings, converting between text
 * and 32-bit integers, and shrinking runs of blanks. Most tests walk a table of inputs with
 * expected results, and on a mismatch print the input, so a new edge case usually needs just one
 * more row. None of the helpers is expected to report bad input: a missing marker gives an empty
 * string, and text without a number gives 0.
 */
#include "common/string_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The match is exact in case and length: "go " is not found in "go", since the blank belongs to
// the token.
TEST(StringUtilTest, ContainsFindsTokensAnywhereAndTheEmptyTokenAlways) {
    EXPECT_TRUE(StringUtil::contains("go wtime 100", "wtime"));
    EXPECT_TRUE(StringUtil::contains("go wtime 100", "go"));
    EXPECT_TRUE(StringUtil::contains("go wtime 100", "100"));
    EXPECT_FALSE(StringUtil::contains("go wtime 100", "Wtime"));
    EXPECT_FALSE(StringUtil::contains("go", "go "));
    EXPECT_TRUE(StringUtil::contains("anything", ""));
    EXPECT_TRUE(StringUtil::contains("", ""));
    EXPECT_FALSE(StringUtil::contains("", "x"));
}

struct AfterCase {
    std::string text;
    std::string marker;
    std::string expected;
};

// An absent marker and one at the very end both give an empty string, so the result alone does not
// tell them apart. An empty marker matches at position 0 and returns the whole text.
TEST(StringUtilTest, GetStringAfterCutsAfterTheFirstOccurrence) {
    const std::vector<AfterCase> cases = {
        {"position startpos moves e2e4 e7e5", "position startpos moves ", "e2e4 e7e5"},
        {"position startpos moves ", "position startpos moves ", ""},  // marker at the very end
        {"position startpos moves", "position startpos moves ", ""},   // marker absent
        {"a value 1 value 2", "value ", "1 value 2"},                  // first occurrence wins
        {"setoption name Hash value", "value ", ""},
        {"abc", "", "abc"},
        {"", "x", ""},
    };
    for (const AfterCase& c : cases) {
        EXPECT_EQ(StringUtil::getStringAfter(c.text, c.marker), c.expected) << c.text << " / " << c.marker;
    }
}

struct MiddleCase {
    std::string text;
    std::string start;
    std::string end;
    std::string expected;
};

// In the first row the start token covers positions 0 to 14 and " value" is found at 19, so the
// result is the four characters from 15. An end token that is absent, or found before the cut
// begins, gives the rest of the text; one found exactly at the cut gives an empty string.
TEST(StringUtilTest, GetMiddleStringSearchesTheEndFromTheStartOfTheText) {
    const std::vector<MiddleCase> cases = {
        {"setoption name Hash value 32", "setoption name ", " value", "Hash"},
        {"setoption name Clear Hash", "setoption name ", " value", "Clear Hash"},
        {"setoption name Clear Hash value", "setoption name ", " value", "Clear Hash"},
        // The end token's first occurrence lies before the start token: the rest of the text.
        {"go wtime 100 btime 200", "wtime ", " ", "100 btime 200"},
        {"go wtime 100", "wtime ", " ", "100"},
        {"x value setoption name Hash value 1", "setoption name ", " value", "Hash value 1"},
        {"setoption nam Hash value 32", "setoption name ", " value", ""},  // start absent
        {"ab", "ab", "b", ""},                                             // start at the end
        {"start-end", "start", "-end", ""},                                // end right after start
    };
    for (const MiddleCase& c : cases) {
        EXPECT_EQ(StringUtil::getMiddleString(c.text, c.start, c.end), c.expected)
            << c.text << " / " << c.start << " / " << c.end;
    }
}

struct IntCase {
    std::string text;
    int32_t expected;
};

// Leading white space is skipped, then one sign at most is taken, then digits up to the first
// other character. Without a digit right after the sign the result is 0, so "- 5" and "--5" give 0
// while "5 6" gives 5.
TEST(StringUtilTest, ToIntReadsALeadingDecimalNumberAndNothingElse) {
    // The last row is written as two literals because a hex escape takes in every hex digit that
    // follows, and the 5 would otherwise become part of it.
    const std::vector<IntCase> cases = {
        {"-25", -25},
        {"+4", 4},
        {"x", 0},
        {"", 0},
        {"12abc", 12},
        {" 7", 7},
        {"\t\n 9", 9},
        {"007", 7},
        {"-0", 0},
        {"-", 0},
        {"+", 0},
        {"--5", 0},
        {"+-5", 0},
        {"- 5", 0},
        {"5 6", 5},
        {"1e3", 1},
        {"0x10", 0},
        {"\xff" "5", 0},  // a byte above 127 is no blank and no digit
    };
    for (const IntCase& c : cases) EXPECT_EQ(StringUtil::toInt(c.text), c.expected) << "\"" << c.text << "\"";
}

// The value decides, not the number of digits: a long run of zeros before 42 still gives 42. The
// lower limit lies one further from zero than the upper, so -2147483648 is exact and -2147483649
// is clamped.
TEST(StringUtilTest, ToIntClampsToTheThirtyTwoBitRange) {
    const std::vector<IntCase> cases = {
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"4294967296", INT32_MAX},  // would wrap to 0 if truncated to 32 bits
        {"4294967297", INT32_MAX},  // would wrap to 1
        {"99999999999999999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999999999999999", INT32_MIN},
        {"00000000000000000000000000000000000042", 42},
        {"99999999999 1", INT32_MAX},
    };
    for (const IntCase& c : cases) EXPECT_EQ(StringUtil::toInt(c.text), c.expected) << c.text;
}

TEST(StringUtilTest, ToStrWritesPlainDecimal) {
    EXPECT_EQ(StringUtil::toStr(0), "0");
    EXPECT_EQ(StringUtil::toStr(-1), "-1");
    EXPECT_EQ(StringUtil::toStr(4096), "4096");
    EXPECT_EQ(StringUtil::toStr(INT32_MAX), "2147483647");
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be written by negating it
    // first in that type.
    EXPECT_EQ(StringUtil::toStr(INT32_MIN), "-2147483648");
}

// Both ends of the range are included because they sit right on the limits where toInt starts to
// clamp.
TEST(StringUtilTest, ToStrAndToIntRoundTrip) {
    for (int32_t n : {INT32_MIN, -1000000, -1, 0, 1, 65536, INT32_MAX}) {
        EXPECT_EQ(StringUtil::toInt(StringUtil::toStr(n)), n);
    }
}

struct CollapseCase {
    std::string text;
    std::string expected;
};

// Runs at either end shrink to one blank as well and are not trimmed away: "  a  b  " becomes " a
// b ".
TEST(StringUtilTest, CollapseBlanksShrinksEachRunToOneBlank) {
    const std::vector<CollapseCase> cases = {
        {"go depth 5", "go depth 5"},  // nothing to collapse
        {"go    depth", "go depth"},
        {"    ", " "},
        {" ", " "},
        {"", ""},
        {"  uci", " uci"},
        {"uci   ", "uci "},
        {"  a  b  ", " a b "},
        {"a\t\tb", "a\t\tb"},      // tabs are not blanks
        {"a \t b", "a \t b"},      // a tab splits the runs around it
        {"uci  \r", "uci \r"},     // a carriage return stays
        {"\r\n  x", "\r\n x"},
    };
    for (const CollapseCase& c : cases) {
        // collapseBlanks changes its argument in place, so it works on a copy and the message can
        // still show the input.
        std::string text = c.text;
        StringUtil::collapseBlanks(text);
        EXPECT_EQ(text, c.expected) << "\"" << c.text << "\"";
    }
}

TEST(StringUtilTest, CharToIntIsTheDigitValue) {
    // C++ guarantees that the codes of '0' to '9' are consecutive, so c - '0' is the digit's
    // value. Other characters are not covered.
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(StringUtil::charToInt(c), c - '0');
}

}  // namespace
