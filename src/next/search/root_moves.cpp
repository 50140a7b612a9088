#include "next/search/root_moves.h"

#include <algorithm>

#include "board/legal_moves.h"

namespace next {

std::vector<Move> rootMoveList(const Board& position, const std::vector<std::string>& searchMoves) {
    const LegalMoves legal(position);
    std::vector<Move> moves(legal.begin(), legal.end());
    if (searchMoves.empty()) return moves;
    std::vector<Move> chosen;
    for (const Move& m : moves) {
        if (std::find(searchMoves.begin(), searchMoves.end(), moveToString(m)) != searchMoves.end()) chosen.push_back(m);
    }
    // Names of no legal move leave the whole list: a search always has a move to play.
    return chosen.empty() ? moves : chosen;
}

}  // namespace next
