#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "tarnwick/agent/search_agent.h"
#include "board/cpu_clock.h"
#include "tarnwick/search/simple_pv_search.h"
#include "common/output.h"
#include "common/string_util.h"

namespace {

constexpr int32_t ROOT_WINDOW = 20000;
constexpr int32_t MATE_TEXT_THRESHOLD = 19700;
// Equal values of this many iterations in a row before the current one end the deepening.
constexpr int32_t REPEATED_VALUE_LIMIT = 9;

std::string scoreText(int32_t s) {
    if (s > MATE_TEXT_THRESHOLD || s < -MATE_TEXT_THRESHOLD) {
        if (s <= 0) return "mate " + StringUtil::toStr((-20000 - s) / 2);
        return "mate " + StringUtil::toStr((20001 - s) / 2);
    }
    return "cp " + StringUtil::toStr(s);
}

uint64_t nodesPerSecond(uint64_t nodes, int32_t totalTime) {
    if (totalTime > 1000) return nodes / static_cast<uint64_t>(totalTime / 1000);
    return nodes;
}

}  // namespace

int32_t quiescencePliesFor(const Board& root) {
    const auto both = [&root](PieceType type) {
        return bitCount(root.pieces[makePiece[WHITE][type]] | root.pieces[makePiece[BLACK][type]]);
    };
    // More men than the game starts with, or more than eight pawns a side, are crowds no game
    // reaches either; walls of pawns capturing pawns explode the capture search just the same.
    const bool impossible = bitCount(root.occupancy()) > 32 || bitCount(root.pieces[WHITE_PAWN]) > 8 ||
                            bitCount(root.pieces[BLACK_PAWN]) > 8;
    const bool crowded = both(QUEEN) > CROWDED_QUEENS || both(ROOK) > CROWDED_MINORS_OR_ROOKS ||
                         both(BISHOP) > CROWDED_MINORS_OR_ROOKS || both(KNIGHT) > CROWDED_MINORS_OR_ROOKS ||
                         impossible;
    return crowded ? CROWDED_QUIESCENCE_PLIES : QUIESCENCE_PLIES;
}

std::string searchScoreText(int32_t score) {
    return scoreText(score);
}

void SimplePVSearch::run() {
    Board position = agent->searchBoard;
    std::memset(static_cast<void*>(killerMoves), 0, sizeof(killerMoves));
    std::memset(historyTable, 0, sizeof(historyTable));
    startTime = clockMs();
    deadline = processClock() + timeBudget * 1000;
    wallDeadline = wallClock() + timeBudget * 1000;
    score = iterativeDeepening(position);
    agent->searchInProgress.store(false, std::memory_order_relaxed);
    elapsed = clockMs() - startTime;
}

int32_t SimplePVSearch::iterativeDeepening(Board& position) {
    Move best = {NO_SQUARE, NO_SQUARE, EMPTY, -ROOT_WINDOW, 0};
    nodes = 0;
    quiescencePlies = quiescencePliesFor(position);
    rootMoves.ownList.size = 0;
    rootMoves.ownList.index = 0;
    rootMoves.list = &rootMoves.ownList;
    position.generateCaptures(rootMoves, position.sideToMove);
    position.generateNonCaptures(rootMoves, position.sideToMove);

    int32_t totalTime = 0;
    int32_t previousValue = 0;
    int32_t equalRun = 0;  // iterations in a row, up to the last one, with previousValue
    PvLine line;
    // The first iteration always runs to its end before the clock may stop the search: cut
    // short, it leaves a move nobody has searched (with no time left, a queen given away). The
    // flag still stops it at once ("stop", "quit", "ucinewgame").
    const bool timed = !untimed;
    untimed = true;
    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        if (depth == 2) untimed = !timed;
        line.empty();
        const int32_t t0 = clockMs();
        const int32_t r = pvSearch(position, -ROOT_WINDOW, ROOT_WINDOW, depth, 0, line, true, true);
        const int32_t value = -r;
        if (depth > 1 && value == previousValue) {
            if (equalRun > REPEATED_VALUE_LIMIT) break;
            ++equalRun;
        } else {
            equalRun = 1;
        }
        previousValue = value;
        if (shouldStop(searching()) && depth != 1) break;
        best = line.moves[0];
        totalTime += clockMs() - t0;
        // Without a legal root move the line is empty and its move carries no score: show what
        // the root itself is worth (mated or stalemated) instead.
        writeProgress(position, depth, line, totalTime, best.from == NO_SQUARE ? r : best.score);
    }

    untimed = !timed;

    // An infinite search answers only after "stop" (or "quit"), also when the deepening has run
    // out on its own: an interface analysing without limit takes a best move as the end of its
    // analysis.
    if (infinite) {
        while (searching()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The flag is cleared before the best move is written, so an interface that answers the
    // best move at once with a new "go" is never refused.
    agent->searchInProgress.store(false, std::memory_order_relaxed);
    if (best.from == NO_SQUARE) {
        Output::line("bestmove (none)");
    } else {
        Output::line("bestmove " + moveToString(best));
    }
    return best.score;
}

void SimplePVSearch::writeProgress(const Board& position, int32_t depth, const PvLine& line, int32_t totalTime,
                                   int32_t shownScore) {
    // The buffers hand moves of earlier siblings up the tree, so the line can continue with
    // moves that are not legal where they stand: print it only as far as it is playable.
    std::string pv;
    Board replay = position;
    const int32_t count = line.count < MAX_PV ? line.count : MAX_PV;
    for (int32_t i = 0; i < count; ++i) {
        const Move& m = line.moves[i];
        Move legal;
        if (!replay.findLegalMove(m.from, m.to, m.promotionPiece, legal)) break;
        MoveBackup backup;
        replay.doMove(legal, backup);
        pv.append(" ").append(moveToString(m));
    }

    int32_t hashfull = 1;
    if (SearchAgent::Table* t = agent->table()) {
        const double n = static_cast<double>(t->entryCount);
        const double w = static_cast<double>(t->writes);
        hashfull = static_cast<int32_t>(1000.0 * (1.0 - std::pow(1.0 - 1.0 / n, w)));
    }
    const std::string nps = std::to_string(nodesPerSecond(nodes, totalTime));
    const std::string time = StringUtil::toStr(totalTime);
    const std::string nodeText = std::to_string(nodes);
    const std::string depthLine = "info depth " + StringUtil::toStr(depth);
    Output::line(depthLine);
    std::string detail = depthLine;
    detail.append(" score ").append(scoreText(shownScore));
    detail.append(" time ").append(time);
    detail.append(" nodes ").append(nodeText);
    detail.append(" nps ").append(nps);
    detail.append(" pv").append(pv);
    Output::line(detail);
    std::string summary = "info nodes ";
    summary.append(nodeText).append(" time ").append(time).append(" nps ").append(nps);
    summary.append(" hashfull ").append(StringUtil::toStr(hashfull));
    Output::line(summary);
}
