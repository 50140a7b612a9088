// The evaluator's fast paths (value tables per blend, pawn values kept per counter, ceilings
// tallied in the piece pass, merged bit counts, the evaluation cache) against a plain rebuild of
// every term, over random placements (no kings, extra pieces, any counter) and played games.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_test_util.h"
#include "board/tables.h"
#include "tarnwick/eval/eval_tables.h"
#include "tarnwick/eval/evaluator.h"

namespace {

int32_t plainBlend(int32_t opening, int32_t endgame, int32_t counter, GameStage stage) {
    if (stage == ENDGAME || counter > 59) return endgame;
    return static_cast<int32_t>(std::trunc(opening + static_cast<double>(endgame - opening) / (60.0 - counter)));
}

int32_t count(Bitboard b) {
    return std::popcount(b);
}

PieceColor sideOf(Piece p) {
    return p < BLACK_PAWN ? WHITE : BLACK;
}

struct Plain {
    GameStage stage;
    int32_t score;
    bool lazy;
    int32_t mobility[2];  // side to move, other side
    int32_t ceiling[2];
};

int32_t plainMobility(const Board& board, PieceColor side) {
    const PieceColor enemy = opponent(side);
    const Bitboard occupancy = board.colorPieces[WHITE] | board.colorPieces[BLACK];
    Bitboard bishops = 0;
    for (Square s = A1; s <= H8; ++s)
        if (board.squares[s] == makePiece[side][BISHOP]) bishops |= board.getBishopAttacks(s, occupancy);
    int32_t score = count(bishops);
    Bitboard attacked = bishops;
    for (Square s = A1; s <= H8; ++s) {
        Bitboard a = 0;
        if (board.squares[s] == makePiece[side][ROOK]) a = board.getRookAttacks(s, occupancy);
        if (board.squares[s] == makePiece[side][QUEEN])
            a = board.getRookAttacks(s, occupancy) | board.getBishopAttacks(s, occupancy);
        score += count(a);
        attacked |= a;
    }
    score += count(attacked & board.colorPieces[enemy]);
    const Bitboard kings = board.pieces[makePiece[enemy][KING]];
    if (kings && attacked) {
        const Bitboard zone = kingMoves[std::countr_zero(kings)] | (kings & (kings - 1));
        score += 10 * count(attacked & zone);
    }
    return score;
}

// Each piece attacks at most what it reaches from its square on an empty board, so at most that
// many enemy men; the zone is the squares around the first enemy king plus the other kings.
int32_t plainCeiling(const Board& board, PieceColor side) {
    const Bitboard none = 0;
    int32_t reach = 0;
    for (Square s = A1; s <= H8; ++s) {
        const Piece p = board.squares[s];
        if (p == makePiece[side][BISHOP]) reach += count(board.getBishopAttacks(s, none));
        if (p == makePiece[side][ROOK]) reach += count(board.getRookAttacks(s, none));
        if (p == makePiece[side][QUEEN]) reach += count(board.getBishopAttacks(s, none) | board.getRookAttacks(s, none));
    }
    if (reach == 0) return 0;
    const PieceColor enemy = opponent(side);
    const int32_t men = count(board.colorPieces[enemy]);
    const Bitboard kings = board.pieces[makePiece[enemy][KING]];
    const int32_t zone = kings == 0 ? 0 : count(kingMoves[std::countr_zero(kings)]) + count(kings) - 1;
    return reach + std::min(men, reach) + 10 * std::min(zone, reach);
}

Plain plainEvaluation(const Board& board) {
    static Evaluator terms;  // for the stage rule and the pawn and castling terms alone
    Plain out;
    out.stage = terms.getGameStage(board);
    terms.setGameStage(out.stage);
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const PieceColor them = opponent(us);
    int32_t material = 0;
    int32_t squares = 0;
    for (Square s = A1; s <= H8; ++s) {
        const Piece p = board.squares[s];
        if (p == EMPTY) continue;
        const int32_t sign = sideOf(p) == us ? 1 : -1;
        material += sign * plainBlend(pieceValue[p], endgamePieceValue[p], board.moveCounter, out.stage);
        squares += sign * plainBlend(openingPieceSquare[p][s], endgamePieceSquare[p][s], board.moveCounter, out.stage);
    }
    out.score = material + squares + terms.evalKingAndPawns(board, us) - terms.evalKingAndPawns(board, them);
    out.lazy = out.stage == ENDGAME && (material > 299 || material < -299);
    out.mobility[0] = plainMobility(board, us);
    out.mobility[1] = plainMobility(board, them);
    out.ceiling[0] = plainCeiling(board, us);
    out.ceiling[1] = plainCeiling(board, them);
    if (!out.lazy) {
        auto pair = [&](PieceColor side) {
            const Bitboard b = board.pieces[makePiece[side][BISHOP]];
            return (b & lightSquares) && (b & darkSquares) ? 30 : 0;
        };
        out.score += out.mobility[0] - out.mobility[1] + pair(us) - pair(them);
    }
    return out;
}

const std::vector<int32_t> counters = {std::numeric_limits<int32_t>::min(), -100, -1, 0, 1, 16, 17, 24, 25,
                                       40, 58, 59, 60, 61, 500, std::numeric_limits<int32_t>::max()};

// Every check on one board: exact scores of fresh evaluators, the exact bound each side of the
// window gives before any mobility is known (which pins the ceilings), and the window contract
// of an evaluator that has seen every board before.
void checkBoard(const Board& board, Evaluator& shared, std::mt19937& random, const std::string& what) {
    const Plain plain = plainEvaluation(board);
    // The ceilings are proven bounds of the mobility they stand for.
    ASSERT_LE(plain.mobility[0], plain.ceiling[0]) << what;
    ASSERT_LE(plain.mobility[1], plain.ceiling[1]) << what;
    // Both bounds return before any mobility is counted, so the second finds the first's entry
    // with the ceilings alone.
    Evaluator fresh;
    const int32_t base = plain.lazy ? plain.score : plain.score - plain.mobility[0] + plain.mobility[1];
    const int32_t far = 1 << 20;
    ASSERT_EQ(fresh.evaluateInWindow(board, -far - 1, -far), plain.lazy ? plain.score : base - plain.ceiling[1])
        << what;
    ASSERT_EQ(fresh.evaluateInWindow(board, far, far + 1), plain.lazy ? plain.score : base + plain.ceiling[0])
        << what;
    ASSERT_EQ(fresh.evaluateInWindow(board, -far, far), plain.score) << what;
    ASSERT_EQ(fresh.gameStage, plain.stage) << what;
    ASSERT_EQ(fresh.evaluate(board), plain.score) << what;
    ASSERT_EQ(fresh.gameStage, plain.stage) << what;
    for (PieceColor side : {WHITE, BLACK}) ASSERT_EQ(fresh.evalMobility(board, side), plainMobility(board, side)) << what;

    std::uniform_int_distribution<int32_t> offset(-120, 120);
    std::uniform_int_distribution<int32_t> width(1, 80);
    for (int k = 0; k < 6; ++k) {
        const int32_t alpha = plain.score + offset(random);
        const int32_t beta = alpha + width(random);
        const int32_t r = shared.evaluateInWindow(board, alpha, beta);
        ASSERT_EQ(shared.gameStage, plain.stage) << what;
        if (plain.score > alpha && plain.score < beta) {
            ASSERT_EQ(r, plain.score) << what << " window " << alpha << " " << beta;
        } else if (plain.score >= beta) {
            ASSERT_GE(r, beta) << what << " window " << alpha << " " << beta;
            ASSERT_LE(r, plain.score) << what;
        } else {
            ASSERT_LE(r, alpha) << what << " window " << alpha << " " << beta;
            ASSERT_GE(r, plain.score) << what;
        }
    }
    ASSERT_EQ(shared.evaluate(board), plain.score) << what;
}

std::string describe(const Board& board) {
    std::string text;
    for (Square s = A1; s <= H8; ++s) text += board.squares[s] == EMPTY ? '.' : static_cast<char>('a' + board.squares[s]);
    return text + " side " + std::to_string(board.sideToMove) + " counter " + std::to_string(board.moveCounter);
}

TEST(EvaluatorAgainstPlainTerms, RandomPlacements) {
    std::mt19937 random(20261221);
    Evaluator shared;
    Board empty;
    for (Bitboard& b : empty.pieces) b = 0;
    empty.colorPieces[WHITE] = empty.colorPieces[BLACK] = 0;
    for (Piece& p : empty.squares) p = EMPTY;
    const auto put = [](Board& board, Piece p, Square s) {
        board.pieces[p] |= squareToBitboard[s];
        board.colorPieces[sideOf(p)] |= squareToBitboard[s];
        board.squares[s] = p;
        board.key ^= static_cast<uint64_t>(p + 1) * 0x9E3779B97F4A7C15ULL * (s + 1);
    };
    std::uniform_int_distribution<int> square(0, 63);
    std::uniform_int_distribution<int> piece(0, 11);
    for (int trial = 0; trial < 1000; ++trial) {
        Board board = empty;
        // Few men (endgames, where the cut-off applies), a full board's worth, or crowds of
        // pieces; kings come as any piece does, so some boards have none and some several.
        const int men = trial % 3 == 0 ? trial % 12 : trial % 3 == 1 ? 10 + trial % 23 : 30 + trial % 30;
        for (int k = 0; k < men; ++k) {
            const Square s = static_cast<Square>(square(random));
            if (board.squares[s] == EMPTY) put(board, static_cast<Piece>(piece(random)), s);
        }
        board.sideToMove = trial & 1 ? BLACK : WHITE;
        board.castleRights[WHITE] = static_cast<CastleRight>(trial % 4);
        board.castleRights[BLACK] = static_cast<CastleRight>(trial / 4 % 4);
        board.hasCastled[WHITE] = trial % 5 == 0;
        board.hasCastled[BLACK] = trial % 7 == 0;
        for (int32_t counter : counters) {
            board.moveCounter = counter;
            checkBoard(board, shared, random, describe(board));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(EvaluatorAgainstPlainTerms, PlayedGames) {
    std::mt19937 random(7);
    Evaluator shared;
    for (int game = 0; game < 12; ++game) {
        Board board;
        for (int ply = 0; ply < 120; ++ply) {
            for (int32_t shift : {0, -3, 2, 45, 70}) {
                Board probe = board;
                probe.moveCounter += shift;
                checkBoard(probe, shared, random, describe(probe));
                if (HasFatalFailure()) return;
            }
            std::vector<Move> legal;
            for (const Move& m : board_test::generatedMoves(board)) {
                MoveBackup backup;
                const PieceColor side = board.sideToMove;
                board.doMove(m, backup);
                if (!board.isAttacked(side, KING)) legal.push_back(m);
                board.undoMove(backup);
            }
            if (legal.empty()) break;
            // Captures first now and then, so that games reach thin endgames too.
            MoveBackup backup;
            std::uniform_int_distribution<size_t> pick(0, legal.size() - 1);
            board.doMove(legal[ply % 3 == 0 ? 0 : pick(random)], backup);
        }
    }
}

TEST(EvaluatorAgainstPlainTerms, CacheTellsApartEveryPieceOnASharedSlot) {
    // Every board here is given the same key, so all of them meet in one cache slot: each piece
    // of a middlegame position becomes every other piece, of either side, or leaves, and every
    // variant is evaluated right after every other one, whose entry it then finds in the slot.
    Board original;
    original.loadFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    Evaluator shared;
    std::mt19937 random(3);
    for (Square s = A1; s <= H8; ++s) {
        if (original.squares[s] == EMPTY) continue;
        std::vector<Board> variants;
        std::vector<int32_t> scores;
        for (int replacement = WHITE_PAWN; replacement <= EMPTY; ++replacement) {
            Board board = original;
            const Piece old = board.squares[s];
            board.pieces[old] &= ~squareToBitboard[s];
            board.colorPieces[sideOf(old)] &= ~squareToBitboard[s];
            board.squares[s] = static_cast<Piece>(replacement);
            if (replacement != EMPTY) {
                board.pieces[replacement] |= squareToBitboard[s];
                board.colorPieces[sideOf(static_cast<Piece>(replacement))] |= squareToBitboard[s];
            }
            board.key = original.key;
            checkBoard(board, shared, random, describe(board));
            if (HasFatalFailure()) return;
            variants.push_back(board);
            scores.push_back(plainEvaluation(board).score);
        }
        for (size_t first = 0; first < variants.size(); ++first) {
            for (size_t second = 0; second < variants.size(); ++second) {
                shared.evaluateInWindow(variants[first], -30000, 30000);
                ASSERT_EQ(shared.evaluateInWindow(variants[second], -30000, 30000), scores[second])
                    << describe(variants[second]) << " after " << describe(variants[first]);
            }
        }
    }
}

}  // namespace
