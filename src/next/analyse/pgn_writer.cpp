/*
 * Builds the PGN text of a game from its tag lines and its movetext and returns it as one string.
 * The movetext takes two passes: a recursive walk over the main line and its variations collects
 * units that must stay in one piece, and a second pass joins them with blanks or line breaks.
 * Parentheses and braces are glued to the neighbouring units in the first pass, so the second
 * never has to place them.
 */
#include "next/analyse/pgn_writer.h"

#include <algorithm>
#include <vector>

namespace next::analyse {

namespace {

constexpr size_t MAX_LINE = 79;

const char* const ROSTER[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

// A tag value inside its quotes: backslash and quote escaped, control bytes as blanks.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        // The cast matters where char is signed: bytes from 128 up, as in UTF-8 names, would
        // otherwise count as below 32 and turn into blanks.
        out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    }
    return out + "\"";
}

std::string tagLine(const std::string& name, const std::string& value) {
    return "[" + name + " " + quoted(value) + "]\n";
}

// The words of a comment; a command such as "[%clk 0:01:02]" stays one word, so that no line
// break falls inside it.
std::vector<std::string> commentWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    int brackets = 0;
    for (char c : text) {
        if (c == '}') c = ')';  // nothing may close the comment early
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        // Runs of blanks outside brackets vanish, while inside them each blank is kept as a space:
        // "good [%clk 0:01:02] move" gives three words. A bracket that is never closed keeps the
        // rest of the text in one word.
        if (blank && brackets == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            continue;
        }
        if (c == '[') ++brackets;
        // A stray closing bracket must not push the count below zero, or later blanks would no
        // longer split words.
        if (c == ']' && brackets > 0) --brackets;
        word += blank ? ' ' : c;
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string nagText(int32_t nag) {
    std::string text = "$";
    text += std::to_string(nag);
    return text;
}

class MovetextWriter {
public:
    explicit MovetextWriter(const PgnGame& g) : game(g) {}

    std::string write() {
        writeLine(game.moves, 0);
        unit(game.result);
        return wrapped();
    }

private:
    void unit(const std::string& text) {
        units.push_back(prefix + text);
        prefix.clear();
    }

    void comment(const std::string& text) {
        std::vector<std::string> words = commentWords(text);
        if (words.empty()) return;
        words.front() = "{" + words.front();
        words.back() += "}";
        for (const std::string& w : words) unit(w);
    }

    void writeLine(const PgnLine& line, int64_t ply) {
        bool needNumber = true;
        for (const std::string& c : line.comments) comment(c);
        for (const PgnNode& node : line.nodes) {
            // Half-moves counted from a White move: ply 23 of a game that White starts at move 1
            // gives 1 + 23 / 2 = 12 and an odd count, hence "12... ".
            const int64_t fromStart = ply + (game.start.sideToMove == BLACK ? 1 : 0);
            std::string text;
            if (fromStart % 2 == 0 || needNumber) {
                text = std::to_string(game.firstMoveNumber + fromStart / 2);
                text += fromStart % 2 == 0 ? ". " : "... ";
            }
            text += node.san;
            unit(text);
            needNumber = false;
            for (const int32_t nag : node.nags) unit(nagText(nag));
            for (const std::string& c : node.comments) {
                comment(c);
                needNumber = true;
            }
            for (const PgnLine& variation : node.variations) {
                prefix += "(";
                // The variation replaces the move just written, so it starts from the same ply;
                // the counter goes up only after the last variation.
                writeLine(variation, ply);
                units.back() += ")";
                needNumber = true;
            }
            ++ply;
        }
    }

    std::string wrapped() const {
        std::string out;
        size_t length = 0;
        for (const std::string& u : units) {
            // The 1 is the blank between units: on a line of 70 characters a unit of 8 still fits,
            // making 79, and one of 9 starts a new line. A unit longer than the limit is not cut.
            if (length > 0 && length + 1 + u.size() <= MAX_LINE) {
                out += ' ';
                length += 1;
            } else if (length > 0) {
                out += '\n';
                length = 0;
            }
            // A line that starts with a percent sign would be skipped by readers.
            if (length == 0 && !u.empty() && u[0] == '%') {
                out += ' ';
                length = 1;
            }
            out += u;
            length += u.size();
        }
        return out + "\n";
    }

    const PgnGame& game;
    std::vector<std::string> units;
    std::string prefix;  // an opening parenthesis waiting for the next unit
};

}  // namespace

std::string writeGame(const PgnGame& game) {
    std::string out;
    for (const char* name : ROSTER) {
        // The first tag with a roster name supplies the value; further tags of that name are left
        // out, since the second loop skips roster names.
        const auto it = std::find_if(game.tags.begin(), game.tags.end(), [&](const PgnTag& t) { return t.name == name; });
        std::string value;
        if (it != game.tags.end()) {
            value = it->value;
        } else {
            const std::string n = name;
            value = n == "Date" ? "????.??.??" : n == "Result" ? game.result : "?";
        }
        out += tagLine(name, value);
    }
    for (const PgnTag& t : game.tags) {
        if (std::find_if(std::begin(ROSTER), std::end(ROSTER), [&](const char* n) { return t.name == n; }) !=
            std::end(ROSTER)) {
            continue;
        }
        out += tagLine(t.name, t.value);
    }
    out += "\n";
    out += MovetextWriter(game).write();
    out += "\n";
    return out;
}

}  // namespace next::analyse
