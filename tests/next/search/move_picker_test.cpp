// The staged move picker hands out every generated move exactly once, whatever the table
// move, killers and counter move are (legal here, illegal here, absent), in check or not, with
// the quiet moves' ordering stopped part way, and in the capture search; and the table-move
// check accepts exactly the moves the generator writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move_list.h"
#include "next/search/history.h"
#include "next/search/move_picker.h"

namespace {

using next::MoveCategory;
using next::MovePicker;
using next::PickedMove;

// Castling both ways, promotions with and without capture, en passant, checks, a lone king;
// then Chess960 castling, where the king takes its own rook.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "1n5k/P6p/8/8/8/8/p5PK/1N6 w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
};
const char* const CHESS960_POSITIONS[] = {
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "1r2k1r1/8/8/8/8/8/4r3/1R2K1R1 w KQkq - 0 1",
    "rk5r/ppp1pppp/3n4/8/8/3N4/PPP1PPPP/RK5R b KQkq - 0 1",
    "r3k1rr/8/8/8/8/8/8/R3K1RR w GAga - 0 1",
    "4k3/8/8/8/8/8/8/qRK4R w HB - 0 1",
};

std::vector<uint16_t> generated(Board& board, bool quiets) {
    std::unique_ptr<MoveIterator> it(new MoveIterator());
    board.generateCaptures(*it, board.sideToMove);
    if (quiets) board.generateNonCaptures(*it, board.sideToMove);
    std::vector<uint16_t> out;
    while (Move* m = it->next()) out.push_back(next::encodeTableMove(*m));
    std::sort(out.begin(), out.end());
    return out;
}

// Every position of the list and every position one move from them, each with a name.
struct Position {
    Board board;
    std::string name;
};

std::vector<Position> positionsToCheck() {
    std::vector<Position> out;
    std::vector<std::pair<const char*, CastlingMode>> roots;
    for (const char* fen : POSITIONS) roots.emplace_back(fen, CastlingMode::STANDARD);
    for (const char* fen : CHESS960_POSITIONS) roots.emplace_back(fen, CastlingMode::CHESS960);
    for (const auto& [fen, mode] : roots) {
        Board board;
        board.loadFromFen(fen, mode);
        out.push_back({board, fen});
        std::unique_ptr<MoveIterator> it(new MoveIterator());
        board.generateCaptures(*it, board.sideToMove);
        board.generateNonCaptures(*it, board.sideToMove);
        while (Move* m = it->next()) {
            MoveBackup backup;
            board.doMove(*m, backup);
            if (!board.isAttacked(opponent(board.sideToMove), KING)) {
                out.push_back({board, std::string(fen) + " after " + moveToString(*m)});
            }
            board.undoMove(backup);
        }
    }
    return out;
}

struct Picked {
    std::vector<uint16_t> moves;
    std::vector<MoveCategory> categories;
};

Picked drain(MovePicker& picker) {
    Picked out;
    PickedMove p;
    while (picker.next(p)) {
        out.moves.push_back(next::encodeTableMove(p.move));
        out.categories.push_back(p.category);
    }
    return out;
}

std::vector<uint16_t> sorted(std::vector<uint16_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

Move unpack(const Board& board, uint16_t packed) {
    Move m;
    if (!next::decodeTableMove(board, packed, m)) return EMPTY_MOVE;
    return m;
}

TEST(NextMovePicker, EveryMoveExactlyOnceInEveryStageCombination) {
    std::unique_ptr<next::HistoryTables> history(new next::HistoryTables());
    history->clear();
    std::unique_ptr<MoveList> list(new MoveList());
    int checked = 0;
    for (Position& position : positionsToCheck()) {
        Board& board = position.board;
        const std::string& fen = position.name;
        const std::vector<uint16_t> all = generated(board, true);
        const std::vector<uint16_t> captures = generated(board, false);
        // Table moves: none, each move of the position, and codes that are no move here (a
        // move of the other side, a rook jumping, a pawn promoting in the middle).
        std::vector<uint16_t> tableMoves = all;
        tableMoves.push_back(0);
        tableMoves.push_back(static_cast<uint16_t>(E7 | (E5 << 6)));
        tableMoves.push_back(static_cast<uint16_t>(A1 | (A8 << 6)));
        tableMoves.push_back(static_cast<uint16_t>(E2 | (E4 << 6) | (QUEEN << 12)));
        // Killers and counters: quiet moves of the position, captures, moves of elsewhere.
        std::vector<Move> others = {EMPTY_MOVE, Move{G1, F3, EMPTY, 0, 0}, Move{B8, C6, EMPTY, 0, 0}};
        for (size_t i = 0; i < all.size(); i += 3) others.push_back(unpack(board, all[i]));
        for (size_t t = 0; t < tableMoves.size(); ++t) {
            const uint16_t tt = tableMoves[t];
            const Move& k1 = others[t % others.size()];
            const Move& k2 = others[(t + 1) % others.size()];
            const Move& counter = others[(t + 2) % others.size()];
            // Histories that differ from move to move, so quiet ordering is exercised.
            history->quiet[board.sideToMove][t % 64][(t * 7) % 64] = static_cast<int32_t>(t * 37 % 500) - 250;

            MovePicker full(board, *list, tt, k1, k2, counter, *history, nullptr, nullptr);
            const Picked got = drain(full);
            ASSERT_EQ(sorted(got.moves), all) << fen << " table move " << tt;
            const bool ttHere = std::binary_search(all.begin(), all.end(), tt);
            EXPECT_EQ(!got.categories.empty() && got.categories[0] == MoveCategory::TABLE, ttHere) << fen;
            // Categories come in stage order.
            for (size_t i = 1; i < got.categories.size(); ++i) {
                EXPECT_LE(static_cast<int>(got.categories[i - 1]), static_cast<int>(got.categories[i]))
                    << fen << " table move " << tt;
            }

            // Once the search passes over the quiet moves, the rest come unsorted, but all of
            // them, whenever that happens.
            MovePicker unordered(board, *list, tt, k1, k2, counter, *history, nullptr, nullptr);
            std::vector<uint16_t> partly;
            PickedMove p;
            for (size_t n = 0; unordered.next(p); ++n) {
                partly.push_back(next::encodeTableMove(p.move));
                if (n == t % 12) unordered.stopOrderingQuiets();
            }
            ASSERT_EQ(sorted(partly), all) << fen << " table move " << tt << " unordered after " << t % 12;

            MovePicker quiescence(board, *list, tt);
            const Picked gotCaptures = drain(quiescence);
            ASSERT_EQ(sorted(gotCaptures.moves), captures) << fen << " table move " << tt;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(NextMovePicker, CategoriesSayWhatTheMoveIs) {
    std::unique_ptr<next::HistoryTables> history(new next::HistoryTables());
    history->clear();
    std::unique_ptr<MoveList> list(new MoveList());
    // White: Qxc7 wins a rook for nothing; Rxb7 loses the rook to the knight on d8.
    Board board;
    board.loadFromFen("3n3k/1pr5/8/3p4/8/8/P1Q4P/1R4K1 w - - 0 1");
    const Move killer{H2, H3, EMPTY, 0, 0};
    const Move counter{G1, F1, EMPTY, 0, 0};
    MovePicker picker(board, *list, 0, killer, EMPTY_MOVE, counter, *history, nullptr, nullptr);
    PickedMove p;
    std::vector<std::pair<std::string, MoveCategory>> seen;
    while (picker.next(p)) seen.emplace_back(moveToString(p.move), p.category);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("c2c7"), MoveCategory::GOOD_NOISY));
    EXPECT_EQ(seen[1], std::make_pair(std::string("h2h3"), MoveCategory::KILLER));
    EXPECT_EQ(seen[2], std::make_pair(std::string("g1f1"), MoveCategory::COUNTER));
    EXPECT_EQ(seen.back(), std::make_pair(std::string("b1b7"), MoveCategory::BAD_NOISY));
    for (size_t i = 3; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].second, MoveCategory::QUIET) << seen[i].first;
}

// The table-move check accepts a code exactly when the generator writes that move, over
// every from, to and promotion code of many positions.
TEST(NextMovePicker, TableMoveCheckAgreesWithTheGenerator) {
    for (Position& position : positionsToCheck()) {
        Board& board = position.board;
        const std::string& fen = position.name;
        const std::vector<uint16_t> all = generated(board, true);
        for (int promo = 0; promo <= KING; ++promo) {
            for (int from = 0; from < 64; ++from) {
                for (int to = 0; to < 64; ++to) {
                    const uint16_t code = static_cast<uint16_t>(from | (to << 6) | (promo << 12));
                    Move m;
                    const bool accepted = next::decodeTableMove(board, code, m);
                    ASSERT_EQ(accepted, std::binary_search(all.begin(), all.end(), code))
                        << fen << " " << from << "-" << to << " promotion " << promo;
                    if (accepted) {
                        EXPECT_EQ(next::encodeTableMove(m), code);
                    }
                }
            }
        }
    }
}

}  // namespace
