/*
 * Runs Board::perft on four positions and checks the text it prints. The fixture routes Output
 * into a vector of lines, so each test loads a board, calls perft and reads the captured lines by
 * index. Those indexes hold only if nothing else has been printed since the vector was last empty.
 */
#include "board_test_util.h"
#include "common/output.h"

namespace {

struct ReportCase {
    const char* name;
    const char* moves;  // from the start position, or nullptr when fen is used
    const char* fen;
    int32_t side;
    int32_t count;
    // One more than the moves played from the start position: 17 moves give 18, none gives 1. The
    // board loaded from a FEN expects 1 as well, although Black is to move.
    int32_t moveCounter;
};

const std::vector<ReportCase> reportCases = {
    {"seventeen moves", "c2c4 h7h6 g1f3 g7g6 e2e4 f7f6 f3h4 e7e6 h4g6 d7d6 g6h8 c7c6 d2d4 b7b6 b1c3 a7a6 d1h5",
     nullptr, 1, 19000000, 18},
    {"start position", "", nullptr, 0, 20000000, 1},
    {"nine moves, in check", "e2e4 h7h6 d2d4 g7g6 b1c3 f7f6 d1g4 e7e6 g4g6", nullptr, 1, 24000000, 10},
    {"after e2e4", nullptr, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1, 20000000, 1},
};

class SelfTestReport : public ::testing::Test {
protected:
    void SetUp() override {
        Output::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink captures this fixture by pointer, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { Output::setSink(nullptr); }
    std::vector<std::string> lines;
};

// The number after a 13-character label, or -1 when the line does not carry that label.
int64_t valueAfter(const std::string& line, const std::string& label) {
    // A line holding the label alone gives -1 too, so a missing figure cannot pass for 0.
    if (label.size() != 13 || line.compare(0, 13, label) != 0 || line.size() == 13) return -1;
    for (size_t i = 13; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
    }
    return static_cast<int64_t>(std::stoull(line.substr(13)));
}

}  // namespace

TEST_F(SelfTestReport, FourBoardsOfTheTestCommand) {
    for (const ReportCase& c : reportCases) {
        // One fixture serves all the cases, so the lines of the previous board must go first.
        lines.clear();
        Board board;
        // The empty string is not null: the start position goes through loadFromMoves, and just
        // the last case loads a FEN.
        if (c.moves != nullptr) {
            board.loadFromMoves(c.moves);
        } else {
            board.loadFromFen(c.fen);
        }
        const Board before = board;
        board.perft();
        EXPECT_TRUE(board_test::sameBoard(board, before)) << c.name;

        // Diagram (18 lines, empty prefix) and then the seven labelled lines.
        ASSERT_EQ(lines.size(), 25u) << c.name;
        EXPECT_EQ(lines[0], std::string(34, '_')) << c.name;
        EXPECT_EQ(lines[17], "    a   b   c   d   e   f   g   h ") << c.name;
        const std::vector<std::string> report(lines.begin() + 18, lines.end());
        EXPECT_EQ(valueAfter(report[0], "sideToMove:  "), c.side) << c.name;
        // Both key lines must show the board's own key. They are compared as text because
        // valueAfter returns a signed number, which would turn a key with its top bit set
        // negative.
        const std::string keyText = std::to_string(board.key);
        EXPECT_EQ(report[1], "Key inc:     " + keyText) << c.name;
        EXPECT_EQ(report[2], "Key gen:     " + keyText) << c.name;
        EXPECT_GE(valueAfter(report[3], "Time:        "), 0) << report[3];
        EXPECT_EQ(valueAfter(report[4], "Perft:       "), c.count) << c.name;
        EXPECT_EQ(valueAfter(report[5], "MoveCounter: "), c.moveCounter) << c.name;
        const int64_t nps = valueAfter(report[6], "NPS:         ");
        EXPECT_GT(nps, 0) << report[6];
        // Within a second the count itself is printed; otherwise count per whole second.
        const int64_t ms = valueAfter(report[3], "Time:        ");
        if (ms >= 0 && ms <= 1000) {
            EXPECT_LE(nps, c.count) << report[6];
        }
        // Between 1001 and 1999 ms the whole seconds are still 1, so the rate may equal the count
        // and nothing more is asked of it. At 2001 ms the divisor is 2 and the rate must be lower.
        if (ms > 2000) {
            EXPECT_LT(nps, c.count) << report[6];
        }
    }
}

TEST_F(SelfTestReport, DiagramShowsTheBoardBeforeTheFigures) {
    Board board;
    board.loadFromMoves("e2e4 h7h6 d2d4 g7g6 b1c3 f7f6 d1g4 e7e6 g4g6");
    board.perft();
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[5], "6|   |   |   |   | p | p | Q | p |");
    EXPECT_EQ(lines[9], "4|   |   |   | P | P |   |   |   |");
    EXPECT_EQ(lines[15], "1| R |   | B |   | K | B | N | R |");
}
