// Reading PGN: the input is cut into games by their tokens (PgnReader), and each game is then
// read into tags, a start position and a tree of moves (readGame), or refused with the reason
// and the move that stopped it. A game that cannot be read never stops the games after it.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "next/analyse/pgn_game.h"
#include "next/analyse/pgn_tokenizer.h"

namespace next::analyse {

// One game's text as it stood in the input, and its tokens.
struct RawGame {
    int64_t number = 0;  // counted from 1 in the input
    std::string text;
    std::vector<PgnToken> tokens;
};

class PgnReader {
public:
    explicit PgnReader(std::istream& in);

    // The next game: up to its result, or up to the next game's tags or the end of the input
    // when it has none (readGame then refuses it). False once the input holds no more tokens.
    bool next(RawGame& game);

private:
    PgnTokenizer tokenizer;
    PgnToken pending;
    bool hasPending = false;
    int64_t count = 0;
};

// Reads the game; false with the reason when it cannot (an illegal, ambiguous or unreadable
// move, a tag that is not [Name "value"], a FEN tag that is not a position, a variant other than
// chess and Chess960, a game without a result).
bool readGame(const RawGame& raw, PgnGame& game, std::string& problem);

bool isResultToken(const std::string& text);

}  // namespace next::analyse
