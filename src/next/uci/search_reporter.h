// The listener the UCI engine installs on its search: every record of the search becomes the
// protocol line for it ("info ...", "info string ...", "bestmove ...").
#pragma once

#include <string>

#include "board/board.h"
#include "next/search/listener.h"

namespace next {

class SearchReporter : public SearchListener {
public:
    // Before each search: the position searched (whose material the chances are of) and
    // whether lines carry " wdl W D L" after the score.
    void begin(const Board& root, bool showWdl);

    void line(const LineReport& report) override;
    void currentMove(const CurrentMoveReport& report) override;
    void bestMove(const Move& best, const Move& ponder) override;
    void weakerMove(const Move& played, int32_t rank, int32_t playedScore, int32_t bestScore) override;
    void threadsShort(int32_t started, int32_t asked) override;
    void noSearchThread() override;

private:
    Board root;
    bool wdl = false;
};

// "cp S" or "mate N" (N negative when the side to move is mated) for a search score.
std::string scoreText(int32_t score);
// " wdl W D L" for a search score in the position, as an info line carries it.
std::string wdlText(int32_t score, const Board& position);

}  // namespace next
