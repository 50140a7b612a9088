// Static evaluation: tapered material and piece-square values, castling, pawn structure,
// mobility and the bishop pair, from the side to move's point of view.
#pragma once

#include <cstdint>

#include "board/board.h"

enum GameStage : int32_t { OPENING = 0, MIDDLEGAME = 1, ENDGAME = 2 };

class Evaluator {
public:
    Evaluator();
    virtual ~Evaluator();

    GameStage getGameStage(const Board& board) const;
    void setGameStage(GameStage stage) { gameStage = stage; }
    int32_t evaluate(const Board& board);
    int32_t evalMobility(const Board& board, PieceColor side) const;
    int32_t getPieceValue(const Board& board, Piece piece) const;

    GameStage gameStage;
};
