// Static evaluation: tapered material and piece-square values, castling, pawn structure,
// mobility and the bishop pair, from the side to move's point of view.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board.h"
#include "tarnwick/eval/eval_tables.h"

enum GameStage : int32_t { OPENING = 0, MIDDLEGAME = 1, ENDGAME = 2 };

class Evaluator {
public:
    Evaluator();
    virtual ~Evaluator();

    GameStage getGameStage(const Board& board) const;
    void setGameStage(GameStage stage) { gameStage = stage; }

    // Score for the side to move; stores the stage it found, which getPieceValue then uses.
    int32_t evaluate(const Board& board);

    // The score as a search needs it that only compares it with the window (alpha, beta): the
    // same as evaluate whenever that lies inside the window; otherwise it may instead return a
    // bound proven from cheaper terms, at least beta when the score is at least beta, or at
    // most alpha (and below beta) when the score is at most alpha. The stage is stored as by
    // evaluate.
    int32_t evaluateInWindow(const Board& board, int32_t alpha, int32_t beta);

    // Sliding-piece mobility with the attack bonuses of one side.
    int32_t evalMobility(const Board& board, PieceColor side) const;

    // Blended material value of a piece at the board's counter and the stored stage.
    int32_t getPieceValue(const Board& board, Piece piece) const {
        if (static_cast<uint32_t>(piece) >= EMPTY) return 0;
        if (const int32_t* row = pieceValueRow(board)) return row[piece];
        return blendValue(pieceValue[piece], endgamePieceValue[piece], board.moveCounter);
    }

    // The values getPieceValue gives, for every code from WHITE_PAWN to EMPTY (which is 0), or
    // nullptr for a negative counter, which has no precomputed blend. Move ordering looks the
    // row up once per node instead of twice per capture.
    const int32_t* pieceValueRow(const Board& board) const {
        const int32_t counter = board.moveCounter;
        if (gameStage == ENDGAME || counter > 59) return endgamePieceValue.data();
        if (counter >= 0) return counterSlices[counter].material;
        return nullptr;
    }

    // The other terms of one side, at the stored stage and the board's counter; evaluate sums
    // their differences. A side other than WHITE or BLACK scores 0 in every term.
    int32_t evalMaterial(const Board& board, PieceColor side) const;
    int32_t evalPieceSquare(const Board& board, PieceColor side) const;
    int32_t evalKingAndPawns(const Board& board, PieceColor side) const;
    int32_t evalBishopPair(const Board& board, PieceColor side) const;

    GameStage gameStage;

    // Pawn-structure terms of both sides, remembered by the two pawn sets that decide them.
    // Most moves of a search leave the pawns alone, so the same sets come back again and again.
    // The entry also keeps the pawns' blended material and square values, white's less black's,
    // for the last blends they were summed at: a search meets the same pawns at the few counters
    // of its plies, so way (tag mod 4) holds the sum for its tag (the counter, 60 for the
    // endgame values; -1 for none). 64 pawns at most, 160 at most each: 16 bits suffice.
    static constexpr int32_t PAWN_WAYS = 4;
    struct PawnEntry {
        Bitboard white;
        Bitboard black;
        int32_t score[2];
        int16_t values[PAWN_WAYS];
        int8_t tag[PAWN_WAYS];
        uint8_t count[2];  // each side's pawns, for the mobility ceilings
    };
    static constexpr uint32_t PAWN_CACHE_BITS = 12;

    // What the search's evaluations found, by position: the terms that need no window, the
    // mobility ceilings, and each side's mobility once computed (-1 until then). A slot names
    // its position completely (every piece, side, counter, castling state), so a hit is exact
    // for any board whose bitboards agree with each other, as every board the engine builds does
    // (each side's set the union of its pieces' sets, the two sides apart).
    struct alignas(64) EvalEntry {
        // Each side's men, then three bits of every man's kind (pawn 0, knight 1, bishop 2,
        // queen 3, rook 4, king 5): fewer bitboards to gather than four bits of every piece code.
        Bitboard planes[5];
        int32_t moveCounter;
        int32_t base;  // settled terms and bishop pair; the whole score when lazy
        uint16_t ceiling[2];
        int16_t mobility[2];
        uint8_t state;  // side, castling rights and castled flags, and a filled mark
        uint8_t stage;
        uint8_t lazy;
    };
    static constexpr uint32_t EVAL_CACHE_BITS = 12;

    // Starts loading the slot of a position the caller is about to evaluate.
    void prefetch(const Board& board) const { __builtin_prefetch(&evalSlot(board)); }

private:
    struct Settled {
        int32_t score;     // every term but mobility and the bishop pair
        int32_t material;  // the material difference, which decides the endgame cut-off; only
                           // summed in the endgame stage, the only one that asks for it
        // For the window only: the mobility ceilings of the side to move and of the other side,
        // and the bishop pair difference.
        int32_t ceiling[2];
        int32_t bishopPair;
    };
    // The window's variant also tallies what its ceilings and the bishop pair need.
    template <bool forWindow>
    Settled settledTerms(const Board& board, PieceColor us, PieceColor them);

    // A slot holds the terms of exactly the sets it names; a zeroed slot names two empty sets,
    // whose terms are 0, so a fresh cache is already correct.
    std::unique_ptr<PawnEntry[]> pawnCache;
    PawnEntry& pawnTerms(const Board& board) const;

    std::unique_ptr<EvalEntry[]> evalCache;
    // Inline: the capture search prefetches it after every move.
    EvalEntry& evalSlot(const Board& board) const {
        const uint32_t mixed =
            static_cast<uint32_t>(board.key) ^ static_cast<uint32_t>(board.moveCounter) * 0x9E3779B1u;
        return evalCache[mixed & ((1u << EVAL_CACHE_BITS) - 1)];
    }
    int32_t windowedFrom(EvalEntry& entry, const Board& board, int32_t alpha, int32_t beta);
};
