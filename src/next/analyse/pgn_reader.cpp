/*
 * Cuts a stream of PGN into games and checks each one against the rules of chess. PgnReader::next
 * follows only tags, parentheses and results to find where a game ends; readGame then gives the
 * collected tokens to a GameParser, which plays the moves on a board. The parser works in a fixed
 * order, since the tags decide the start position and the start position decides which moves are
 * legal. One cursor runs through all its steps, nested variations included. A failure stores its
 * reason in the caller's string and passes up as false, leaving the game partly filled.
 */
#include "next/analyse/pgn_reader.h"

#include <algorithm>
#include <sstream>

#include "board/san.h"

namespace next::analyse {

namespace {

// Variations deeper than this are refused: each level holds a board on the reader's stack.
constexpr int MAX_VARIATION_DEPTH = 32;

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool allDigits(const std::string& text) {
    // The test for empty text is needed because all_of is true of an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validTagName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string onLine(const PgnToken& token) {
    return " (line " + std::to_string(token.line) + ")";
}

// What is wrong with a FEN as the position a game starts from; empty when nothing is. The
// board's own reader accepts any text, so the fields are checked here first.
std::string fenProblem(const std::string& fen, CastlingMode mode, Board& board) {
    std::istringstream in(fen);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    // The two move counts at the end may be left out.
    if (fields.size() < 4 || fields.size() > 6) return "it needs four to six fields";
    // The rank runs from 7 down to 0 and the file counts the squares filled so far: "p7" goes to
    // 1, then 8, and is full, while "p8" reaches 9 and is refused.
    int rank = 7, file = 0;
    for (const char c : fields[0]) {
        if (c == '/') {
            // A slash is taken only after a full rank, and not after the last one.
            if (file != 8 || rank == 0) return "a rank that is not eight squares";
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (std::string("PNBRQKpnbrqk").find(c) != std::string::npos) {
            ++file;
        } else {
            return std::string("the placement holds '") + c + "'";
        }
        if (file > 8) return "a rank that is not eight squares";
    }
    if (rank != 0 || file != 8) return "the placement is not eight ranks of eight squares";
    if (fields[1] != "w" && fields[1] != "b") return "the side to move is not w or b";
    if (fields[2] != "-") {
        for (const char c : fields[2]) {
            // Both the KQkq letters and the rook-file letters pass, in either mode. Only the
            // letters are checked here, not where the rooks stand.
            if (std::string("KQkqABCDEFGHabcdefgh").find(c) == std::string::npos) return "a castling field of other letters";
        }
    }
    if (fields[3] != "-" && (fields[3].size() != 2 || fields[3][0] < 'a' || fields[3][0] > 'h' ||
                             (fields[3][1] != '3' && fields[3][1] != '6'))) {
        return "an en-passant field that is no square of the third or sixth rank";
    }
    for (size_t i = 4; i < fields.size(); ++i) {
        // Digits alone, six at most, are what lets setUp convert the move number with std::stoll
        // without an exception.
        if (!allDigits(fields[i]) || fields[i].size() > 6) return "a move count that is no number";
    }
    // The text has the right form by now; the remaining checks need the loaded pieces. A refusal
    // below this line leaves the board loaded.
    board.loadFromFen(fen, mode);
    if (bitCount(board.pieces[WHITE_KING]) != 1 || bitCount(board.pieces[BLACK_KING]) != 1) {
        return "each side needs exactly one king";
    }
    // The lowest and the highest eight bits of the board: the first and the eighth rank.
    constexpr Bitboard END_RANKS = 0xFF000000000000FFULL;
    if ((board.pieces[WHITE_PAWN] | board.pieces[BLACK_PAWN]) & END_RANKS) return "a pawn stands on an end rank";
    // Such a position cannot arise in play, as the side to move could take the king.
    if (board.isAttacked(opponent(board.sideToMove), KING)) return "the side not to move is in check";
    return std::string();
}

class GameParser {
public:
    // Keeps references to all three arguments, so they must outlive the parser.
    GameParser(const std::vector<PgnToken>& t, PgnGame& g, std::string& p) : tokens(t), game(g), problem(p) {}

    bool parse() {
        if (!readTags() || !setUp()) return false;
        std::string result;
        // The board is passed by value, so game.start still holds the start position after the
        // moves are played.
        if (!readLine(game.start, 0, 0, game.moves, &result)) return false;
        game.result = result;
        return true;
    }

private:
    // Returns false so that a caller can store the reason and leave in one statement.
    bool fail(const std::string& why) {
        problem = why;
        return false;
    }

    bool readTags() {
        while (at < tokens.size()) {
            const PgnToken& t = tokens[at];
            if (t.type == PgnTokenType::COMMENT) {
                // Comments before, between or after the tags become the comments before the first
                // move.
                game.moves.comments.push_back(t.text);
                ++at;
                continue;
            }
            if (t.type != PgnTokenType::TAG_OPEN) break;
            // The bound is tested first, so the three lookups that follow stay inside the vector.
            // A tag is four tokens: bracket, name, value, bracket.
            if (at + 3 >= tokens.size() || tokens[at + 1].type != PgnTokenType::SYMBOL ||
                !validTagName(tokens[at + 1].text) || tokens[at + 2].type != PgnTokenType::STRING ||
                tokens[at + 3].type != PgnTokenType::TAG_CLOSE) {
                return fail("a tag that is not [Name \"value\"]" + onLine(t));
            }
            game.tags.push_back({tokens[at + 1].text, tokens[at + 2].text});
            at += 4;
        }
        return true;
    }

    bool setUp() {
        const std::string variant = lower(game.tag("Variant"));
        CastlingMode mode = CastlingMode::STANDARD;
        // Matched anywhere in the lowercased value, so "Chess960" and "Fischerandom" both count. A
        // missing or empty tag means standard chess.
        if (variant.find("960") != std::string::npos || variant.find("fischer") != std::string::npos ||
            variant == "frc") {
            mode = CastlingMode::CHESS960;
        } else if (!variant.empty() && variant != "standard" && variant != "chess" && variant != "normal" &&
                   variant != "from position" && variant != "fromposition") {
            return fail("the variant \"" + game.tag("Variant") + "\" is not chess");
        }
        const std::string fen = game.tag("FEN");
        if (fen.empty()) {
            game.start.setStartPosition(mode);
            return true;
        }
        // The variant has to be settled before this, because the mode decides how the FEN is
        // loaded.
        const std::string why = fenProblem(fen, mode, game.start);
        if (!why.empty()) return fail("the FEN tag \"" + fen + "\" is not a position: " + why);
        std::istringstream in(fen);
        std::string field;
        for (int i = 0; i < 6 && in >> field; ++i) {
            // The sixth field is the move number; a 0 is raised to 1, and without the field the
            // default of 1 stays.
            if (i == 5) game.firstMoveNumber = std::max<int64_t>(1, std::stoll(field));
        }
        return true;
    }

    std::string moveName(int64_t ply) const {
        // Counts half-moves as if White had begun. With Black to move at move 10, ply 0 gives 1,
        // so "10...", and ply 1 gives 2, so "11.".
        const int64_t fromStart = ply + (game.start.sideToMove == BLACK ? 1 : 0);
        const int64_t number = game.firstMoveNumber + fromStart / 2;
        return std::to_string(number) + (fromStart % 2 == 0 ? "." : "...");
    }

    // One line of moves from the position, up to the result (the main line, depth 0) or the
    // closing parenthesis (a variation); the ply counts from the game's start.
    bool readLine(Board board, int depth, int64_t ply, PgnLine& line, std::string* result) {
        // The position before the latest move, kept because a variation replaces that move and
        // must start from there.
        Board before = board;
        while (at < tokens.size()) {
            const PgnToken& t = tokens[at++];
            switch (t.type) {
            case PgnTokenType::SYMBOL: {
                if (isResultToken(t.text)) {
                    if (depth > 0) return fail("a result inside a variation" + onLine(t));
                    *result = t.text;
                    if (at < tokens.size()) return fail("text after the result" + onLine(tokens[at]));
                    return true;
                }
                // Numbers are skipped without comparing them with the ply. Castling written 0-0
                // has a hyphen, so it goes on to the move reader.
                if (allDigits(t.text)) break;  // a move number
                // An en-passant note after a move adds nothing to it; before the first move it is
                // read as a move and judged as one.
                if (!line.nodes.empty() && (t.text == "e.p." || t.text == "ep")) break;
                Move move = EMPTY_MOVE;
                const SanStatus status = sanToMove(board, t.text, move);
                if (status != SanStatus::OK) {
                    const char* what = status == SanStatus::AMBIGUOUS ? "an ambiguous move"
                                       : status == SanStatus::ILLEGAL ? "an illegal move"
                                                                      : "no move";
                    return fail(std::string(what) + " \"" + t.text + "\" at " + moveName(ply) + onLine(t));
                }
                PgnNode node;
                node.move = move;
                // The SAN is written afresh, whatever spelling the input used. This must come
                // before doMove, as SAN describes a move from the position it is played in.
                node.san = moveToSan(board, move);
                line.nodes.push_back(std::move(node));
                before = board;
                MoveBackup backup;
                board.doMove(move, backup);
                ++ply;
                break;
            }
            case PgnTokenType::PERIOD:
                break;
            case PgnTokenType::NAG:
            case PgnTokenType::SUFFIX: {
                // The tokenizer gives a NAG one to eight digits, so std::stoi neither overflows
                // nor finds an empty text.
                const int32_t nag = t.type == PgnTokenType::NAG ? std::stoi(t.text) : suffixNag(t.text);
                if (nag > 255) return fail("the NAG $" + t.text + " is out of range" + onLine(t));
                // A NAG before the first move has no move to belong to and is dropped.
                if (!line.nodes.empty()) line.nodes.back().nags.push_back(nag);
                break;
            }
            case PgnTokenType::COMMENT:
                (line.nodes.empty() ? line.comments : line.nodes.back().comments).push_back(t.text);
                break;
            case PgnTokenType::VARIATION_OPEN: {
                if (line.nodes.empty()) return fail("a variation before any move" + onLine(t));
                if (depth >= MAX_VARIATION_DEPTH) return fail("variations nested too deeply" + onLine(t));
                PgnLine variation;
                // The variation starts one ply back, in place of the last move: after 1. e4 e5 the
                // ply is 2, and an alternative to e5 is named from ply 1, "1...". It gets no
                // result pointer, since a result at that depth is refused before the pointer is
                // used.
                if (!readLine(before, depth + 1, ply - 1, variation, nullptr)) return false;
                // A variation without moves is dropped, along with its comments.
                if (!variation.nodes.empty()) line.nodes.back().variations.push_back(std::move(variation));
                break;
            }
            case PgnTokenType::VARIATION_CLOSE:
                if (depth == 0) return fail("a ')' without its '('" + onLine(t));
                // The cursor is already past the parenthesis, so the outer line goes on with the
                // token after it.
                return true;
            case PgnTokenType::BAD:
                return fail(t.text + onLine(t));
            case PgnTokenType::TAG_OPEN:
            case PgnTokenType::TAG_CLOSE:
            case PgnTokenType::STRING:
                return fail("a tag among the moves" + onLine(t));
            // PgnReader::next stops at END without storing it, so its games do not bring this
            // token here.
            case PgnTokenType::END:
                break;
            }
        }
        return fail(depth > 0 ? "a variation that is not closed" : "the moves end without a result");
    }

    static int32_t suffixNag(const std::string& text) {
        if (text == "!") return NAG_GOOD;
        if (text == "?") return NAG_MISTAKE;
        if (text == "!!") return NAG_BRILLIANT;
        if (text == "??") return NAG_BLUNDER;
        if (text == "!?") return NAG_INTERESTING;
        // The tokenizer makes suffixes of one or two of the characters ! and ?, so only "?!" is
        // left.
        return NAG_DUBIOUS;
    }

    const std::vector<PgnToken>& tokens;
    PgnGame& game;
    std::string& problem;
    // The next unread token, shared by readTags and every nested readLine.
    size_t at = 0;
};

}  // namespace

bool isResultToken(const std::string& text) {
    return text == "1-0" || text == "0-1" || text == "1/2-1/2" || text == "*";
}

PgnReader::PgnReader(std::istream& in) : tokenizer(in) {}

bool PgnReader::next(RawGame& game) {
    game = RawGame();
    bool inMoves = false;
    // Set between the brackets of a tag, so that an unquoted 1-0 in there neither ends the game
    // nor counts as its moves.
    bool inTag = false;
    int64_t tagLine = 0;
    int depth = 0;
    for (;;) {
        // A tag bracket that ended the previous game comes first, as the tokenizer cannot take a
        // token back.
        PgnToken t = hasPending ? pending : tokenizer.next();
        hasPending = false;
        if (t.type == PgnTokenType::END) break;
        if (t.type == PgnTokenType::TAG_OPEN && inMoves) {
            // The next game's tags: this one ended without a result.
            pending = t;
            hasPending = true;
            break;
        }
        // A tag lies on one line; one not closed there ends with it.
        if (inTag && t.line != tagLine) inTag = false;
        switch (t.type) {
        case PgnTokenType::TAG_OPEN:
            inTag = true;
            tagLine = t.line;
            break;
        case PgnTokenType::TAG_CLOSE:
            inTag = false;
            break;
        // Comments do not start the moves, so one that stands before the tags stays with them. One
        // that follows a result goes to the next game.
        case PgnTokenType::COMMENT:
            break;
        case PgnTokenType::VARIATION_OPEN:
            ++depth;
            inMoves = true;
            break;
        case PgnTokenType::VARIATION_CLOSE:
            // Held at zero, since a stray ')' would otherwise take the depth to -1 and the game's
            // result would no longer be seen at depth 0.
            depth = std::max(0, depth - 1);
            inMoves = true;
            break;
        default:
            if (!inTag) inMoves = true;
            break;
        }
        game.tokens.push_back(t);
        if (t.type == PgnTokenType::SYMBOL && !inTag && depth == 0 && isResultToken(t.text)) break;
    }
    if (game.tokens.empty()) return false;
    game.number = ++count;
    // The text must be copied before forget drops it. Only bytes up to this game's last token are
    // released, so those of a pending bracket stay in the buffer.
    game.text = tokenizer.rawText(game.tokens.front().start, game.tokens.back().end);
    tokenizer.forget(game.tokens.back().end);
    return true;
}

bool readGame(const RawGame& raw, PgnGame& game, std::string& problem) {
    // Starts from an empty game, so nothing from an earlier read mixes with this one.
    game = PgnGame();
    problem.clear();
    GameParser parser(raw.tokens, game, problem);
    return parser.parse();
}

}  // namespace next::analyse
