// Text helpers for reading protocol lines and writing numbers.
#pragma once

#include <cstdint>
#include <string>

class StringUtil {
public:
    static bool contains(const std::string& text, const std::string& token);
    static std::string getStringAfter(const std::string& text, const std::string& marker);
    static std::string getMiddleString(const std::string& text, const std::string& start, const std::string& end);
    // Decimal number at the start of the text (after white space and an optional sign); 0 when
    // there is none; clamped to the 32-bit range.
    static int32_t toInt(const std::string& text);
    static std::string toStr(int32_t n);
    static void collapseBlanks(std::string& text);
    static int32_t charToInt(char c) { return c - '0'; }
};
