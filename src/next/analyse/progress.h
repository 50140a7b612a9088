// What "tarnwick-next analyse" tells on standard error: a progress line kept up to date while
// standard error is a terminal (games and positions done, positions per second, time left),
// the games that cannot be read, and a summary at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace next::analyse {

class Progress {
public:
    // The totals come from a first reading of the input; the line is drawn only when asked.
    Progress(int64_t games, int64_t positions, bool showLine);

    void positionDone();
    // A game is written; marks counts its ?!, ? and ??.
    void gameDone(bool analysed, const int64_t (&marks)[3]);
    // A line of its own, above the progress line.
    void message(const std::string& text);
    // Clears the progress line and returns the closing summary.
    std::string finish();

private:
    using Clock = std::chrono::steady_clock;
    std::string line() const;
    void draw(bool force);
    void clearLine();

    std::mutex mutex;
    const int64_t totalGames;
    const int64_t totalPositions;
    const bool show;
    int64_t gamesDone = 0;
    int64_t unreadable = 0;
    int64_t positions = 0;
    int64_t markCounts[3] = {0, 0, 0};
    Clock::time_point start = Clock::now();
    Clock::time_point lastDraw{};
    bool lineShown = false;
};

}  // namespace next::analyse
