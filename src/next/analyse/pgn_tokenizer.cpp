/*
 * Cuts a character stream into PGN tokens, each with its line and its byte range in the input.
 * Characters are consumed through get, which keeps the raw copy, the offset and the line count in
 * step, while peek looks one character ahead. The next method skips blanks, escape lines and byte
 * order marks, then lets the first character choose the kind of token. Input that fits no kind
 * comes back as a BAD token whose text is the reason, and reading can go on after it. Raw text can
 * be fetched by offset until forget releases it.
 */
#include "next/analyse/pgn_tokenizer.h"

namespace next::analyse {

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isLetterOrDigit(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters that go on in a symbol after its first, as the standard lists them.
bool continuesSymbol(int c) {
    return isLetterOrDigit(c) || c == '_' || c == '+' || c == '#' || c == '=' || c == ':' || c == '-' || c == '/';
}

}  // namespace

PgnTokenizer::PgnTokenizer(std::istream& input) : in(input) {}

int PgnTokenizer::peek() {
    return in.peek();
}

int PgnTokenizer::get() {
    const int c = in.get();
    // The end of the input changes no state, so asking again is harmless.
    if (c == std::char_traits<char>::eof()) return c;
    raw.push_back(static_cast<char>(c));
    ++offset;
    lineStart = c == '\n';
    if (c == '\n') ++line;
    return c;
}

void PgnTokenizer::skipLine() {
    // The newline is consumed too, which sets lineStart again, so several escape lines in a row
    // are all skipped.
    for (int c = get(); c != std::char_traits<char>::eof() && c != '\n'; c = get()) {
    }
}

std::string PgnTokenizer::rawText(uint64_t from, uint64_t to) const {
    // Offsets count from the start of the input and raw[0] lies at rawBase. With rawBase 100, the
    // range 110 to 115 is five bytes from index 10; parts outside the buffer are cut off.
    if (from < rawBase) from = rawBase;
    if (to > offset) to = offset;
    if (to <= from) return std::string();
    return raw.substr(static_cast<size_t>(from - rawBase), static_cast<size_t>(to - from));
}

void PgnTokenizer::forget(uint64_t before) {
    if (before <= rawBase) return;
    if (before > offset) before = offset;
    raw.erase(0, static_cast<size_t>(before - rawBase));
    // Moves together with the erase, so offsets handed out earlier stay valid for the text that
    // remains.
    rawBase = before;
}

PgnToken PgnTokenizer::next() {
    constexpr int eof = std::char_traits<char>::eof();
    PgnToken token;
    for (;;) {
        const int c = peek();
        if (c == eof) break;
        if (lineStart && c == '%') {
            skipLine();  // the standard's escape: the whole line is for other programs
        } else if (isBlank(c)) {
            get();
        } else if (c == 0xEF) {
            // A UTF-8 byte order mark, which editors put before the first tag (and which
            // stays between the games of files put together).
            token.start = offset;
            token.line = line;
            get();
            // Only one character can be looked at ahead, so the mark's three bytes are taken one
            // by one. When the second or third does not fit, the bytes already taken become a BAD
            // token.
            if (peek() == 0xBB) {
                get();
                if (peek() == 0xBF) {
                    get();
                    // The mark counts as no text, so a '%' right after it still opens an escape
                    // line.
                    lineStart = true;
                    continue;
                }
            }
            token.type = PgnTokenType::BAD;
            token.text = "a stray byte 239";
            token.end = offset;
            return token;
        } else {
            break;
        }
    }
    // Taken before the first character is consumed, so a comment over several lines carries the
    // line it opens on.
    token.start = offset;
    token.line = line;
    const int c = get();
    switch (c) {
    case eof:
        token.type = PgnTokenType::END;
        break;
    case '[': token.type = PgnTokenType::TAG_OPEN; break;
    case ']': token.type = PgnTokenType::TAG_CLOSE; break;
    case '(': token.type = PgnTokenType::VARIATION_OPEN; break;
    case ')': token.type = PgnTokenType::VARIATION_CLOSE; break;
    case '.': token.type = PgnTokenType::PERIOD; break;
    case '*':
        token.type = PgnTokenType::SYMBOL;
        token.text.push_back('*');
        break;
    case '"': {
        // BAD until the closing quote is found. The loop peeks, so a line end stays unread and the
        // next token begins on its own line.
        token.type = PgnTokenType::BAD;
        for (int d = peek(); d != eof && d != '\n' && d != '\r'; d = peek()) {
            get();
            if (d == '"') {
                token.type = PgnTokenType::STRING;
                break;
            }
            // A backslash escapes only a quote or another backslash; before other characters it is
            // kept as text.
            if (d == '\\' && (peek() == '"' || peek() == '\\')) d = get();
            token.text.push_back(static_cast<char>(d));
        }
        if (token.type == PgnTokenType::BAD) token.text = "a tag value without its closing quote";
        break;
    }
    case '{': {
        token.type = PgnTokenType::BAD;
        // Braces do not nest: the first '}' ends the comment. Line breaks inside are kept.
        for (int d = get(); d != eof; d = get()) {
            if (d == '}') {
                token.type = PgnTokenType::COMMENT;
                break;
            }
            token.text.push_back(static_cast<char>(d));
        }
        if (token.type == PgnTokenType::BAD) token.text = "a comment without its closing brace";
        break;
    }
    case ';':
        token.type = PgnTokenType::COMMENT;
        for (int d = peek(); d != eof && d != '\n'; d = peek()) token.text.push_back(static_cast<char>(get()));
        break;
    case '$':
        token.type = PgnTokenType::NAG;
        while (peek() >= '0' && peek() <= '9' && token.text.size() < 8) token.text.push_back(static_cast<char>(get()));
        if (token.text.empty()) {
            token.type = PgnTokenType::BAD;
            token.text = "$ without a number";
        }
        break;
    case '!':
    case '?':
        token.type = PgnTokenType::SUFFIX;
        token.text.push_back(static_cast<char>(c));
        // Two characters at most: "!!!" gives "!!" and then "!".
        if (peek() == '!' || peek() == '?') token.text.push_back(static_cast<char>(get()));
        break;
    default:
        if (isLetterOrDigit(c)) {
            token.type = PgnTokenType::SYMBOL;
            token.text.push_back(static_cast<char>(c));
            // A period goes on in a symbol that starts with a letter ("e.p."), not in a move
            // number ("12.").
            const bool letter = !(c >= '0' && c <= '9');
            while (continuesSymbol(peek()) || (letter && peek() == '.')) token.text.push_back(static_cast<char>(get()));
        } else {
            token.type = PgnTokenType::BAD;
            // Made unsigned so that bytes above 127 are reported as positive numbers.
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte >= 32 && byte < 127) {
                token.text = "the character '";
                token.text += static_cast<char>(byte);
                token.text += '\'';
            } else {
                token.text = "the byte " + std::to_string(byte);
            }
        }
        break;
    }
    // One past the last byte consumed, so rawText over start and end gives the token as written,
    // quotes and braces included.
    token.end = offset;
    return token;
}

}  // namespace next::analyse
