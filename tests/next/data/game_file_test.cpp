// The game format: games written and read back give the same boards, moves and scores, and the
// reader refuses every kind of damage with a reason.
#include "next/data/game_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal_moves.h"
#include "board/zobrist.h"
#include "next/data/bytes.h"
#include "support/scratch_dir.h"

namespace {

using namespace next::data;

class GameFile : public ScratchDirTest {
protected:
    // Stops at the first failure. The writer then goes out of scope without a commit, which leaves
    // nothing under the path.
    bool write(const std::string& path, const std::vector<Game>& games) {
        GameWriter writer;
        std::string error;
        if (!writer.open(path, error)) return false;
        for (const Game& g : games) {
            if (!writer.append(g)) return false;
        }
        return writer.commit(error);
    }

};

// What a reader must give back for each position of a game.
struct Expected {
    std::string fen;
    uint64_t key;
    int32_t halfMoveClock;
    // EMPTY_MOVE where the game stops without a move; the comparison recognises it by its from
    // square, NO_SQUARE.
    Move move;
    // True for en passant too, although the target square is empty then.
    bool capture;
    bool promotion;
    bool inCheck;
};

// Games of random legal moves from starts that reach castling (both kinds), en passant and
// promotions; a special move is taken whenever one is there, half of the time.
TEST_F(GameFile, RandomGamesReadBackAsTheSameBoardsMovesAndScores) {
    struct Start {
        const char* fen;
        // The castling field is read by this mode: the Chess960 starts name rook files, such as
        // GEge for rooks on the g and e files.
        CastlingMode mode;
    };
    const Start starts[] = {
        {START_POSITION_FEN, CastlingMode::CLASSIC},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", CastlingMode::CLASSIC},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", CastlingMode::CLASSIC},
        {"8/2P3k1/8/8/8/8/1p4K1/8 b - - 5 60", CastlingMode::CLASSIC},
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", CastlingMode::CHESS960},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", CastlingMode::CHESS960},
    };
    // A fixed seed gives the same games on each run, which the minimum counts after the loop rely
    // on.
    uint64_t state = 12345;
    auto random = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after very short periods (the lowest one just
        // alternates), so only the upper 31 are used. Otherwise random() % 2 would be no coin
        // toss.
        return state >> 33;
    };
    std::vector<Game> games;
    std::vector<std::vector<Expected>> expected;
    int castlings = 0, enPassants = 0, promotions = 0, withoutMove = 0;
    for (int round = 0; round < 4; ++round) {
        for (const Start& s : starts) {
            Board board;
            board.loadFromFen(s.fen, s.mode);
            Game game;
            game.start = startOf(board, 10 * round + 3, static_cast<uint8_t>(random() % 3));
            std::vector<Expected> want;
            for (int ply = 0; ply < 90; ++ply) {
                const LegalMoves legal(board);
                // Besides mate and stalemate, the second round forces an ending without a move at
                // ply 40. A game that runs through all 90 plies ends with a move on its last
                // position, so both kinds of ending are covered.
                const bool finalWithoutMove = legal.empty() || (round == 1 && ply == 40);
                Move move = EMPTY_MOVE;
                if (!finalWithoutMove) {
                    move = legal[random() % legal.size()];
                    // One coin is tossed per special move and a later success overrides an earlier
                    // one, so a pawn's several promotions each get a chance.
                    for (const Move& m : legal) {
                        // A pawn that changes file onto an empty square can only be capturing en
                        // passant; the low three bits of a square are its file.
                        const bool special = board.isCastling(m) || m.promotionPiece != EMPTY ||
                                             (pieceType[board.squares[m.from]] == PAWN && board.squares[m.to] == EMPTY &&
                                              (m.from & 7) != (m.to & 7));
                        if (special && random() % 2 == 0) move = m;
                    }
                }
                // The remainder is 0 to 65534, so scores run from -32767 to 32767. The one value
                // left out, -32768, is refused by the reader.
                const int16_t score = static_cast<int16_t>(static_cast<int32_t>(random() % 65535) - 32767);
                // Without a move there is no from square to look up, hence the guard here and in
                // the two flags below.
                const Piece moving = finalWithoutMove ? EMPTY : board.squares[move.from];
                const bool enPassant = !finalWithoutMove && pieceType[moving] == PAWN &&
                                       board.squares[move.to] == EMPTY && (move.from & 7) != (move.to & 7);
                // The colour test keeps castling from counting as a capture. In the fifth start
                // the king on f1 castles to g1, where its own rook stands.
                const bool capture = !finalWithoutMove && (enPassant || (board.squares[move.to] != EMPTY &&
                                                                         pieceColor[board.squares[move.to]] !=
                                                                             pieceColor[moving]));
                // Everything expected is taken before doMove changes the board, because a stored
                // position pairs the board before the move with that move.
                want.push_back({board.toFen(1), board.key, board.halfMoveClock, move, capture,
                                !finalWithoutMove && move.promotionPiece != EMPTY,
                                board.isAttacked(board.sideToMove, KING)});
                game.positions.push_back({finalWithoutMove ? NO_MOVE_CODE : encodeMove(move), score});
                // A position without a move must be the last of its game; the reader refuses any
                // that follows it.
                if (finalWithoutMove) {
                    ++withoutMove;
                    break;
                }
                castlings += board.isCastling(move);
                enPassants += enPassant;
                promotions += move.promotionPiece != EMPTY;
                MoveBackup backup;
                board.doMove(move, backup);
            }
            games.push_back(game);
            expected.push_back(want);
        }
    }
    // These minimums guard the test itself: if the order of generated moves changed, the random
    // games could miss the rare moves and the comparisons would still pass. The last one always
    // holds, as each of the six games of the second round ends without a move.
    EXPECT_GT(castlings, 4);
    EXPECT_GT(enPassants, 0);
    EXPECT_GT(promotions, 2);
    EXPECT_GT(withoutMove, 5);

    const std::string path = dir + "/games.twg";
    ASSERT_TRUE(write(path, games));
    size_t positions = 0;
    for (const Game& g : games) positions += g.positions.size();
    // Each position takes two bytes for the move and two for the score. With a 36-byte start, a
    // game of 41 positions takes 36 + 164 = 200 bytes.
    EXPECT_EQ(bytesOf(path).size(), GAME_HEADER_BYTES + games.size() * GAME_START_BYTES + positions * 4);

    GameReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(path, error)) << error;
    // The same object receives every game, so positions left over from a longer earlier game would
    // show up as extra ones in the replay.
    Game back;
    for (size_t g = 0; g < games.size(); ++g) {
        ASSERT_EQ(reader.next(back, error), GameReader::Next::GAME) << error;
        EXPECT_TRUE(back.start == games[g].start) << g;
        GameReplay replay;
        ASSERT_TRUE(replay.start(back, error)) << error;
        ReplayedPosition p;
        for (size_t i = 0; i < expected[g].size(); ++i) {
            ASSERT_TRUE(replay.next(p, error)) << g << " " << i << ": " << error;
            const Expected& want = expected[g][i];
            EXPECT_EQ(p.board->toFen(1), want.fen) << g << " " << i;
            // The replay reaches this key by playing the stored moves from the start, so a wrong
            // castling, en passant or promotion update shows here and in every later position of
            // the game.
            EXPECT_EQ(p.board->key, want.key) << want.fen;
            EXPECT_EQ(p.board->halfMoveClock, want.halfMoveClock) << want.fen;
            EXPECT_EQ(p.score, games[g].positions[i].score);
            EXPECT_EQ(p.result, games[g].start.result);
            // Only the start stores a ply; the others are counted up from it, so a game starting
            // at 13 gives 15 for its third position.
            EXPECT_EQ(p.ply, games[g].start.ply + static_cast<int32_t>(i));
            EXPECT_EQ(p.hasMove, want.move.from != NO_SQUARE) << want.fen;
            if (p.hasMove) {
                EXPECT_TRUE(p.move.sameMove(want.move)) << want.fen;
            }
            EXPECT_EQ(p.capture, want.capture) << want.fen;
            EXPECT_EQ(p.promotion, want.promotion) << want.fen;
            EXPECT_EQ(p.inCheck, want.inCheck) << want.fen;
        }
        // The end of a game and a damaged game both return false; only the empty error tells them
        // apart.
        EXPECT_FALSE(replay.next(p, error));
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(reader.next(back, error), GameReader::Next::END);

    // Each game's bytes depend on nothing but the game.
    const std::string again = dir + "/again.twg";
    ASSERT_TRUE(write(again, games));
    EXPECT_EQ(bytesOf(again), bytesOf(path));
}

TEST_F(GameFile, WriterNamesTheFileOnlyWhenCompleteAndNeverReplacesOne) {
    Board board;
    board.setStartPosition();
    Game game;
    game.start = startOf(board, 8, WHITE_WINS);
    game.positions = {{NO_MOVE_CODE, 12}};
    const std::string path = dir + "/a.twg";
    std::string error;
    {
        // The inner scope destroys this writer without a commit, as an aborted run would.
        GameWriter dropped;
        ASSERT_TRUE(dropped.open(path, error)) << error;
        ASSERT_TRUE(dropped.append(game));
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(exists(dropped.temporaryPath()));
    }
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(std::system(("ls '" + dir + "' | grep -q tmp").c_str()) == 0, false);
    ASSERT_TRUE(write(path, {game, Game{}, game}));  // the empty game is left out
    const std::vector<uint8_t> bytes = bytesOf(path);
    // Two games of one position each: 2 * (36 + 4) = 80 bytes after the header. The empty game
    // adds nothing, not even a start.
    EXPECT_EQ(bytes.size(), GAME_HEADER_BYTES + 2 * (GAME_START_BYTES + 4));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TWNKGAME");
    // Little-endian fields: version 1 in four bytes, then the sizes of a start (36) and of a
    // position (4) in two bytes each. The damage cases below change these same offsets.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{1, 0, 0, 0, 36, 0, 4, 0}));
    GameWriter again;
    EXPECT_FALSE(again.open(path, error));
    EXPECT_NE(error.find("exists"), std::string::npos);
    EXPECT_EQ(bytesOf(path), bytes);
    Game huge = game;
    // One position over the limit must be refused by append itself, not later at commit.
    huge.positions.resize(MAX_GAME_POSITIONS + 1);
    GameWriter writer;
    ASSERT_TRUE(writer.open(dir + "/b.twg", error));
    EXPECT_FALSE(writer.append(huge));
}

// A file of two games, damaged one way at a time; each must be refused with a reason, and no
// position after the damage may be given.
TEST_F(GameFile, ReaderRefusesDamagedFiles) {
    Board board;
    board.loadFromFen("r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1");
    Game first;
    first.start = startOf(board, 9, DRAW);
    Move castle{}, push{};
    // Castling is looked up by the square the king lands on, G1, not by the rook's square.
    ASSERT_TRUE(board.findLegalMove(E1, G1, EMPTY, castle));
    first.positions = {{encodeMove(castle), 30}, {NO_MOVE_CODE, -20}};
    Board second;
    // Black's pawn on d5 has just made a double step, so the white pawn on e5 can take on d6. The
    // en passant cases below alter this square.
    second.loadFromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 40");
    Game other;
    other.start = startOf(second, 77, BLACK_WINS);
    ASSERT_TRUE(second.findLegalMove(E5, D6, EMPTY, push));
    other.positions = {{encodeMove(push), 5}, {NO_MOVE_CODE, 0}};
    const std::string good = dir + "/good.twg";
    ASSERT_TRUE(write(good, {first, other}));
    const std::vector<uint8_t> bytes = bytesOf(good);
    const size_t g1 = GAME_HEADER_BYTES;                           // first game's start
    // Each game has two positions, so the second start lies 36 + 8 = 44 bytes after the first.
    const size_t g2 = g1 + GAME_START_BYTES + 2 * GAME_POSITION_BYTES;  // second game's start
    const size_t m2 = g2 + GAME_START_BYTES;                        // its first move

    struct Case {
        const char* what;
        size_t offset;  // SIZE_MAX: cut the file to `value` bytes from the end instead
        // For an overwrite, the new bytes from the offset on; for a cut, a single byte telling how
        // many come off the end.
        std::vector<uint8_t> value;
    };
    const size_t CUT = SIZE_MAX;
    // White to move with the black king attacked: no game reaches it.
    Board checked;
    // The rook on h8 attacks e8 along the open rank.
    checked.loadFromFen("4k2R/8/8/8/8/8/8/4K3 w - - 0 40");
    std::vector<uint8_t> checkStart(GAME_START_BYTES);
    // The count of 2 matches the positions that follow in the file, so that the check is the only
    // thing wrong with this start.
    packStart(startOf(checked, 77, DRAW), 2, checkStart.data());
    auto le16 = [](uint16_t v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
    // A move holds from in bits 0 to 5, to in bits 6 to 11 and the promotion in bits 12 to 14, so
    // 0x50 in the high byte gives code 5 and 0x40 gives code 4. The second cut removes 36 + 8 - 5
    // = 39 of the last game's 44 bytes, leaving 5 bytes of its start. D3 is on the wrong rank with
    // White to move, while C6 is on the right one but has no pawn on c5 to take.
    const Case cases[] = {
        {"magic", 3, {'X'}},
        {"version", 8, {2}},
        {"start size", 12, {37}},
        {"position size", 14, {6}},
        {"cut inside the moves", CUT, {1}},
        {"cut inside a start", CUT, {GAME_START_BYTES + 2 * GAME_POSITION_BYTES - 5}},
        {"side to move", g2 + 24, {2}},
        {"result", g2 + 25, {3}},
        {"castling byte", g2 + 26, {0x20}},
        {"en passant on the wrong rank", g2 + 27, {D3}},
        {"en passant without its pawn", g2 + 27, {C6}},
        {"rook files' high bits", g2 + 28, le16(0x1000)},
        {"rook file of a right not held", g2 + 28, le16(7)},
        {"castling right without its rook", g2 + 26, {1}},
        {"reserved byte", g2 + 31, {1}},
        {"no positions", g2 + 34, le16(0)},
        {"more positions than the file holds", g2 + 34, le16(3)},
        {"no king", g2 + 8, {0x00}},
        {"side not to move in check", g2, checkStart},
        {"illegal move", m2, le16(static_cast<uint16_t>(E1 | (E3 << 6)))},
        {"promotion code 5", m2 + 1, {static_cast<uint8_t>(bytes[m2 + 1] | 0x50)}},
        {"bit 15", m2 + 1, {static_cast<uint8_t>(bytes[m2 + 1] | 0x80)}},
        {"promotion of a pawn that does not promote", m2 + 1, {static_cast<uint8_t>(bytes[m2 + 1] | 0x40)}},
        {"position after the one without a move", g1 + GAME_START_BYTES, le16(NO_MOVE_CODE)},
        {"score -32768", m2 + 2, le16(0x8000)},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so one fault cannot hide behind another.
        std::vector<uint8_t> bad = bytes;
        if (c.offset == CUT) {
            bad.resize(bad.size() - c.value[0]);
        } else {
            std::copy(c.value.begin(), c.value.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
        }
        const std::string path = dir + "/bad.twg";
        writeBytes(path, bad);
        std::string error;
        size_t positions = 0;
        EXPECT_FALSE(forEachGamePosition(path, [&](const ReplayedPosition&) { return ++positions, true; }, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The message must name the file, so that a user reading many files knows which one is
        // damaged.
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
        // The intact file gives four positions, so a refused one must have stopped before the
        // last.
        EXPECT_LE(positions, 3u) << c.what;  // the first game at most
        std::remove(path.c_str());
    }
    std::string error;
    size_t positions = 0;
    // The undamaged file must pass with its 2 + 2 positions, or the refusals above would prove
    // nothing about the damage.
    EXPECT_TRUE(forEachGamePosition(good, [&](const ReplayedPosition&) { return ++positions, true; }, error)) << error;
    EXPECT_EQ(positions, 4u);
    EXPECT_FALSE(forEachGamePosition(dir + "/missing.twg", [](const ReplayedPosition&) { return true; }, error));
    // A file of no bytes lacks even the header, so it is an error and not a file of zero games.
    writeBytes(dir + "/empty.twg", {});
    EXPECT_FALSE(forEachGamePosition(dir + "/empty.twg", [](const ReplayedPosition&) { return true; }, error));
}

}  // namespace
