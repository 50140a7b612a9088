// Random FEN-like texts and move lists: whatever comes in, the board stays consistent and
// every generated move can be made and taken back.
#include "board_test_util.h"

namespace {

using board_test::generatedMoves;
using board_test::invariantsHold;
using board_test::sameBoard;

// Small fixed-seed generator so every run sees the same texts.
class TextRandom {
public:
    explicit TextRandom(uint64_t seed) : state(seed) {}
    uint64_t next() {
        // A linear congruential step; unsigned overflow supplies the reduction modulo 2^64.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so only the top 31 are
        // returned, which also fit an int.
        return state >> 33;
    }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    char pick(const std::string& alphabet) { return alphabet[below(static_cast<int>(alphabet.size()))]; }

private:
    uint64_t state;
};

std::string randomPlacement(TextRandom& r) {
    // Mostly plausible rows, sometimes too long, too short or with stray bytes.
    std::string p;
    const int rows = 6 + r.below(5);
    for (int row = 0; row < rows; ++row) {
        if (row > 0) p += '/';
        int filled = 0;
        // A target of 6 to 9 squares, which a digit can overshoot: at 8 of 9 filled, adding 4 ends
        // the row at 12.
        const int target = 6 + r.below(4);
        while (filled < target) {
            // Out of 20 draws, 9 give a piece, 7 a digit, 2 a raw byte and 2 an odd character.
            const int kind = r.below(20);
            if (kind < 9) {
                p += r.pick("PNBRQKpnbrqkPPpp");
                ++filled;
            } else if (kind < 16) {
                const int n = 1 + r.below(4);
                p += static_cast<char>('0' + n);
                filled += n;
            } else if (kind < 18) {
                // A raw byte does not count as filled; the loop still ends because the other kinds
                // move the count on. It may be a space, which cuts the placement short.
                p += static_cast<char>(r.below(256));
            } else {
                p += r.pick("xZ9 0-/");
                ++filled;
            }
        }
    }
    return p;
}

std::string randomField(TextRandom& r, const std::vector<std::string>& usual) {
    if (r.below(6) == 0) {
        std::string f;
        // Zero to five bytes from 1 to 255. The length is drawn once, in the loop's initialiser.
        for (int i = r.below(6); i > 0; --i) f += static_cast<char>(1 + r.below(255));
        return f;
    }
    return usual[r.below(static_cast<int>(usual.size()))];
}

std::string randomFen(TextRandom& r) {
    std::string fen = randomPlacement(r);
    // Draws 0 to 6, while the loop stops at five fields, so complete texts come up in two of seven
    // cases.
    const int fields = r.below(7);
    const std::vector<std::vector<std::string>> usual = {
        {"w", "b", "W", "", "x"},
        {"KQkq", "-", "Kq", "kq", "Qk", "KQ", "q"},
        {"-", "e3", "d6", "a3", "h6", "e9", "z1", "c", "b3", "g6", "-5"},
        {"0", "1", "99", "-7", "20000", "abc", "2147483647"},
        {"1", "0", "768", "1023", "1024", "-3", "99999999999", "500 moves e2e4"},
    };
    for (int i = 0; i < fields && i < 5; ++i) {
        fen.push_back(' ');
        fen += randomField(r, usual[i]);
    }
    return fen;
}

void checkEveryMove(Board& board, const std::string& context) {
    // Each move is made and taken back on the same board, so anything undoMove leaves behind would
    // spoil the next move too. This copy is what the board must equal after each take-back.
    const Board before = board;
    for (const Move& m : generatedMoves(board)) {
        ASSERT_TRUE(m.from >= A1 && m.from <= H8 && m.to >= A1 && m.to <= H8) << context;
        ASSERT_EQ(pieceColor[board.squares[m.from]], board.sideToMove) << context << " " << moveToString(m);
        MoveBackup backup;
        board.doMove(m, backup);
        ASSERT_TRUE(invariantsHold(board, KEY_HISTORY_SIZE - 1)) << context << " after " << moveToString(m);
        board.undoMove(backup);
        ASSERT_TRUE(sameBoard(board, before)) << context << " take-back of " << moveToString(m);
    }
}

std::string printable(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes above 127 positive, so that both hex digits index the table
    // correctly: 0xC3 prints as \xc3.
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('\\');
            out.push_back('x');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace

TEST(Fuzz, RandomFenTextsGiveConsistentBoards) {
    TextRandom r(20261221);
    for (int i = 0; i < 3000; ++i) {
        const std::string fen = randomFen(r);
        Board board = board_test::boardFromFen(fen);
        ASSERT_TRUE(invariantsHold(board)) << printable(fen);
        ASSERT_EQ(board.keyHistory[board.moveCounter], board.key) << printable(fen);
        checkEveryMove(board, printable(fen));
        // A legal perft step also passes every illegal-position corner (kings missing, kings
        // capturable, pawns on the back ranks).
        if (i % 10 == 0) legalPerft(board, 2);
        ASSERT_TRUE(invariantsHold(board)) << printable(fen);
    }
}

TEST(Fuzz, RandomMoveListsStopAtTheFirstBadTokenAndKeepTheBoardConsistent) {
    TextRandom r(77);
    for (int game = 0; game < 300; ++game) {
        Board board;
        std::string text;
        // shadow plays the tokens one at a time while the text is built; board later plays the
        // whole text in a single call, and both must end with the same key.
        Board shadow;
        int legalPlayed = 0;
        bool broken = false;
        for (int ply = 0; ply < 120; ++ply) {
            std::string token;
            std::vector<Move> legal;
            for (const Move& m : generatedMoves(shadow)) {
                // Legality is tried on a copy, so shadow still names the side that moved when its
                // king is tested for attack.
                Board probe = shadow;
                MoveBackup b;
                probe.doMove(m, b);
                if (!probe.isAttacked(shadow.sideToMove, KING)) legal.push_back(m);
            }
            if (legal.empty()) break;
            const int kind = r.below(60);
            if (kind == 0) {
                // garbage token
                for (int i = r.below(7); i > 0; --i) token += static_cast<char>(1 + r.below(255));
                // A space would split the token in two and an empty token would vanish, so both
                // become "zz", which is too short to name two squares.
                if (token.find(' ') != std::string::npos || token.empty()) token = "zz";
            } else {
                token = moveToString(legal[r.below(static_cast<int>(legal.size()))]);
            }
            text += token;
            text.append(static_cast<size_t>(1 + r.below(3)), ' ');
            Move found{};
            // Judges the token as playMoves is expected to, since garbage may happen to spell a
            // legal move. The length test comes first so that token[4] is read only when it
            // exists. The promotion letter's place in "pnbrq" picks the piece, q giving 4; another
            // fifth letter counts as no promotion.
            const bool ok = token.size() >= 4 && parseSquare(token, 0) != NO_SQUARE &&
                            parseSquare(token, 2) != NO_SQUARE &&
                            shadow.findLegalMove(parseSquare(token, 0), parseSquare(token, 2),
                                                 token.size() > 4 && std::string("qrbn").find(token[4]) != std::string::npos
                                                     ? makePiece[shadow.sideToMove][std::string("pnbrq").find(token[4])]
                                                     : EMPTY,
                                                 found);
            // The bad token is already in the text, so playMoves meets it last and has to stop
            // there, with the moves before it still played.
            if (!ok) {
                broken = true;
                break;
            }
            MoveBackup b;
            shadow.doMove(found, b);
            ++legalPlayed;
        }
        const int played = board.playMoves(text);
        ASSERT_TRUE(invariantsHold(board)) << text;
        EXPECT_EQ(played, legalPlayed) << text << (broken ? " (ends at a bad token)" : "");
        EXPECT_EQ(board.key, shadow.key) << text;
        checkEveryMove(board, text);
    }
}
