/*
 * Counts finished games and positions and shows them on standard error as one line that is redrawn
 * in place. The public methods that report or finish take the mutex, so several threads may call
 * them; line(), draw() and clearLine() rely on the caller holding it and must not lock it again,
 * as std::mutex is not recursive.
 */
#include "next/analyse/progress.h"

#include <cstdio>

namespace next::analyse {

namespace {

std::string duration(double seconds) {
    // Rounded before the unit is chosen, so 59.5 seconds read "1m00s" and not "0m60s". From an
    // hour on the seconds are dropped: 3725 gives "1h02m".
    const int64_t s = static_cast<int64_t>(seconds + 0.5);
    char text[48];
    if (s >= 3600) {
        std::snprintf(text, sizeof(text), "%lldh%02lldm", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60));
    } else {
        std::snprintf(text, sizeof(text), "%lldm%02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    }
    return text;
}

}  // namespace

Progress::Progress(int64_t games, int64_t positionCount, bool showLine)
    : totalGames(games), totalPositions(positionCount), show(showLine) {}

std::string Progress::line() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(positions) / seconds : 0.0;
    char text[160];
    std::snprintf(text, sizeof(text), "games %lld/%lld, positions %lld/%lld, %.1f positions/s",
                  static_cast<long long>(gamesDone), static_cast<long long>(totalGames),
                  static_cast<long long>(positions), static_cast<long long>(totalPositions), rate);
    std::string out = text;
    // With 300 positions left at 2 per second this adds "about 2m30s left". A zero rate is kept
    // out of the division.
    if (rate > 0 && positions < totalPositions) {
        out += ", about " + duration(static_cast<double>(totalPositions - positions) / rate) + " left";
    }
    return out;
}

void Progress::clearLine() {
    if (!lineShown) return;
    // Back to the first column, then erase to the end of the line, so that a shorter text leaves
    // no remains of a longer one.
    std::fputs("\r\033[K", stderr);
    lineShown = false;
}

void Progress::draw(bool force) {
    if (!show) return;
    const Clock::time_point now = Clock::now();
    // Unforced redraws come at most four times a second, however fast positions finish.
    if (!force && now - lastDraw < std::chrono::milliseconds(250)) return;
    lastDraw = now;
    std::fputs(("\r\033[K" + line()).c_str(), stderr);
    std::fflush(stderr);
    lineShown = true;
}

void Progress::positionDone() {
    std::lock_guard<std::mutex> lock(mutex);
    ++positions;
    draw(false);
}

void Progress::gameDone(bool analysed, const int64_t (&marks)[3]) {
    std::lock_guard<std::mutex> lock(mutex);
    ++gamesDone;
    // Unreadable games are in gamesDone as well; finish() subtracts them to get the analysed ones.
    if (!analysed) ++unreadable;
    for (int k = 0; k < 3; ++k) markCounts[k] += marks[k];
    draw(true);
}

void Progress::message(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    clearLine();
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
    // Forced, because the line was just cleared and the time limit on redraws could leave it
    // missing.
    draw(true);
}

std::string Progress::finish() {
    std::lock_guard<std::mutex> lock(mutex);
    clearLine();
    std::fflush(stderr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    char text[320];
    std::snprintf(text, sizeof(text),
                  "%lld games: %lld analysed, %lld could not be read (written back unchanged); %lld positions in %s"
                  " (%.1f positions/s); marked: %lld ?!, %lld ?, %lld ??",
                  static_cast<long long>(gamesDone), static_cast<long long>(gamesDone - unreadable),
                  static_cast<long long>(unreadable), static_cast<long long>(positions), duration(seconds).c_str(),
                  seconds > 0 ? static_cast<double>(positions) / seconds : 0.0, static_cast<long long>(markCounts[0]),
                  static_cast<long long>(markCounts[1]), static_cast<long long>(markCounts[2]));
    return text;
}

}  // namespace next::analyse
