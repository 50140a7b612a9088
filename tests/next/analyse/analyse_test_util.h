// Helpers of the annotation tests: the board's keys, the test games, and reading all games of
// a PGN text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/zobrist.h"
#include "next/analyse/pgn_reader.h"

namespace analyse_test {

// Sets up the board's keys during static initialisation, turns PGN text into a list of games each
// with its verdict, and checks XML text for form. A name from dataPath leads through fileText to
// readAll, and the line of a game read can then be flattened by mainLine for comparison with an
// expected string. The variable is inline, so the program holds one copy and its initialiser runs
// once, however many test sources include the header. wellFormedXml needs none of the other
// helpers.
inline const bool keysDrawn = [] {
    initRandomGenerator();
    initializeZobristKeys();
    return true;
}();

inline std::string dataPath(const std::string& name) {
    std::string path = TARNWICK_TEST_DATA;
    path += "/pgn/";
    path += name;
    return path;
}

inline std::string fileText(const std::string& path) {
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an
    // empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every game of the text, read or refused.
struct ReadOutcome {
    next::analyse::RawGame raw;
    // False marks a game that the reader delivered but readGame refused.
    bool read = false;
    next::analyse::PgnGame game;
    std::string problem;
};

inline std::vector<ReadOutcome> readAll(const std::string& text) {
    std::istringstream in(text);
    next::analyse::PgnReader reader(in);
    std::vector<ReadOutcome> out;
    // One outcome serves the whole loop and is copied into the list, so refused games keep their
    // place in text order.
    for (ReadOutcome o; reader.next(o.raw);) {
        o.read = next::analyse::readGame(o.raw, o.game, o.problem);
        out.push_back(o);
    }
    return out;
}

// The main line's moves in coordinates, blank-separated.
inline std::string mainLine(const next::analyse::PgnLine& line) {
    std::string out;
    for (const next::analyse::PgnNode& n : line.nodes) {
        // The blank goes before every move but the first: two moves give "e2e4 e7e5", and an empty
        // line gives an empty string.
        if (!out.empty()) out += ' ';
        out += moveToString(n.move);
    }
    return out;
}

}  // namespace analyse_test

namespace analyse_test {

// Whether the text is well-formed XML: one root element, tags that nest and close, quoted
// attributes without duplicates, known entities only, valid UTF-8 without control bytes. Small,
// so that the check runs where no XML tool is installed.
inline bool wellFormedXml(const std::string& s, std::string& why) {
    const auto fail = [&](const std::string& text, size_t at) {
        why = text + " at byte " + std::to_string(at);
        return false;
    };
    const auto nameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '-' || c == '.';
    };
    // Entities and character data of text and attribute values.
    const auto checkText = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("a control byte", i);
            if (c == '<') return fail("'<' in text", i);
            if (c != '&') continue;
            const size_t end = s.find(';', i);
            // The semicolon must lie inside the checked range, so one found beyond the next tag or
            // the closing quote does not complete the entity.
            if (end == std::string::npos || end >= to) return fail("an unfinished entity", i);
            const std::string entity = s.substr(i + 1, end - i - 1);
            const bool named = entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos";
            const bool numeric = entity.size() > 1 && entity[0] == '#';
            if (!named && !numeric) return fail("the entity &" + entity + ";", i);
        }
        return true;
    };
    for (size_t i = 0; i < s.size();) {  // UTF-8
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence: 0xE2 means 3, so two continuation bytes
        // must follow. Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 get 0 and are
        // refused.
        const size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > s.size()) return fail("broken UTF-8", i);
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return fail("broken UTF-8", i);
        }
        i += length;
    }
    std::vector<std::string> open;
    // Set when the outermost element ends, by its closing tag or by being self-closing.
    bool rootDone = false;
    size_t at = 0;
    while (at < s.size()) {
        if (s[at] != '<') {
            const size_t next = std::min(s.find('<', at), s.size());
            if (!checkText(at, next)) return false;
            // Blanks around the root are allowed: for a newline before the first tag the search
            // finds nothing ahead of next.
            if (open.empty() && s.find_first_not_of(" \t\r\n", at) < next) return fail("text outside the root", at);
            at = next;
            continue;
        }
        if (s.compare(at, 2, "<?") == 0 || s.compare(at, 4, "<!--") == 0) {
            const bool pi = s[at + 1] == '?';
            const size_t end = s.find(pi ? "?>" : "-->", at);
            if (end == std::string::npos) return fail("an unclosed declaration or comment", at);
            at = end + (pi ? 2 : 3);
            continue;
        }
        const bool closing = s.compare(at, 2, "</") == 0;
        size_t i = at + (closing ? 2 : 1);
        const size_t nameStart = i;
        while (i < s.size() && nameChar(s[i])) ++i;
        const std::string name = s.substr(nameStart, i - nameStart);
        // Markup such as a DOCTYPE or CDATA section ends here too, since '!' is not a name
        // character.
        if (name.empty()) return fail("a tag without a name", at);
        if (closing) {
            while (i < s.size() && s[i] == ' ') ++i;
            if (i >= s.size() || s[i] != '>') return fail("a bad closing tag", at);
            // Only the innermost open element may close, so <a><b></a> fails with b on top of the
            // stack.
            if (open.empty() || open.back() != name) return fail("</" + name + "> closes nothing open", at);
            open.pop_back();
            if (open.empty()) rootDone = true;
            at = i + 1;
            continue;
        }
        if (rootDone) return fail("a second root element", at);
        std::vector<std::string> attributes;
        for (;;) {
            const size_t blank = i;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
            if (i >= s.size()) return fail("an unclosed tag", at);
            // Tested before the blank is demanded, so that <a> and <a/> pass without one, while
            // a="1"b="2" is refused below.
            if (s[i] == '>' || s.compare(i, 2, "/>") == 0) break;
            if (i == blank) return fail("attributes without a blank between", i);
            const size_t attrStart = i;
            while (i < s.size() && nameChar(s[i])) ++i;
            const std::string attr = s.substr(attrStart, i - attrStart);
            if (attr.empty() || i + 1 >= s.size() || s[i] != '=' || (s[i + 1] != '"' && s[i + 1] != '\'')) {
                return fail("a bad attribute", attrStart);
            }
            if (std::find(attributes.begin(), attributes.end(), attr) != attributes.end()) {
                return fail("the attribute " + attr + " twice", attrStart);
            }
            attributes.push_back(attr);
            const char quote = s[i + 1];
            // Only the same kind of quote ends the value, so "it's" is one whole value.
            const size_t end = s.find(quote, i + 2);
            if (end == std::string::npos) return fail("an unclosed value", i);
            if (!checkText(i + 2, end)) return false;
            i = end + 1;
        }
        if (s[i] == '>') {
            open.push_back(name);
            at = i + 1;
        } else {
            if (open.empty()) rootDone = true;
            at = i + 2;
        }
    }
    // Comes before the root test because an unclosed root also leaves rootDone false, and this
    // message names the element.
    if (!open.empty()) return fail("<" + open.back() + "> not closed", s.size());
    if (!rootDone) return fail("no root element", 0);
    return true;
}

}  // namespace analyse_test
