// Static evaluation: tapered material and piece-square values, castling, pawn structure,
// mobility and the bishop pair, from the side to move's point of view.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board.h"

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
    int32_t getPieceValue(const Board& board, Piece piece) const;

    // The other terms of one side, at the stored stage and the board's counter; evaluate sums
    // their differences. A side other than WHITE or BLACK scores 0 in every term.
    int32_t evalMaterial(const Board& board, PieceColor side) const;
    int32_t evalPieceSquare(const Board& board, PieceColor side) const;
    int32_t evalKingAndPawns(const Board& board, PieceColor side) const;
    int32_t evalBishopPair(const Board& board, PieceColor side) const;

    GameStage gameStage;

    // Pawn-structure terms of both sides, remembered by the two pawn sets that decide them.
    // Most moves of a search leave the pawns alone, so the same sets come back again and again.
    struct PawnEntry {
        Bitboard white;
        Bitboard black;
        int32_t score[2];
    };
    static constexpr uint32_t PAWN_CACHE_BITS = 12;

private:
    struct Settled {
        int32_t score;     // every term but mobility and the bishop pair
        int32_t material;  // the material difference, which decides the endgame cut-off
    };
    Settled settledTerms(const Board& board, PieceColor us, PieceColor them);

    // A slot holds the terms of exactly the sets it names; a zeroed slot names two empty sets,
    // whose terms are 0, so a fresh cache is already correct.
    std::unique_ptr<PawnEntry[]> pawnCache;
    const PawnEntry& pawnTerms(const Board& board) const;
};
