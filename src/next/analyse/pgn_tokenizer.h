// The tokens of a PGN file as the PGN standard defines them, read from a stream, with the
// exact text they came from, so that a game that cannot be read can be written back unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace next::analyse {

enum class PgnTokenType {
    TAG_OPEN,      // [
    TAG_CLOSE,     // ]
    STRING,        // "..." with its escapes resolved
    SYMBOL,        // a move, a move number, a tag name or a result ("1-0", "*")
    PERIOD,        // .
    NAG,           // $n; the number is in the text
    SUFFIX,        // !, ?, !!, ??, !?, ?!
    COMMENT,       // {...} or ; to the end of the line, without its delimiters
    VARIATION_OPEN,
    VARIATION_CLOSE,
    BAD,           // a character PGN has no use for, or an unclosed string or comment
    END
};

struct PgnToken {
    PgnTokenType type = PgnTokenType::END;
    std::string text;
    uint64_t start = 0;  // offsets of the stream's bytes
    uint64_t end = 0;
    int64_t line = 1;
};

class PgnTokenizer {
public:
    explicit PgnTokenizer(std::istream& in);

    PgnToken next();
    // The input's bytes between two offsets; only bytes from the last forget() on are kept.
    std::string rawText(uint64_t from, uint64_t to) const;
    // Drops the kept bytes before the offset.
    void forget(uint64_t before);

private:
    int peek();
    int get();
    void skipLine();

    std::istream& in;
    std::string raw;      // bytes read since rawBase
    uint64_t rawBase = 0;
    uint64_t offset = 0;  // bytes read in all
    int64_t line = 1;
    bool lineStart = true;
};

}  // namespace next::analyse
