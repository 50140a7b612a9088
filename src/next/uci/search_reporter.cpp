/*
 * Turns each search event into one line of protocol text and writes it at once. begin() stores the
 * root position and the win/draw/loss switch, and line() reads both, so begin() has to run before
 * the search that reports. The two text helpers are free functions and depend on no reporter
 * state.
 */
#include "next/uci/search_reporter.h"

#include "common/output.h"
#include "next/eval/wdl.h"
#include "next/search/move_picker.h"
#include "next/search/worker.h"

namespace next {

// Mate scores are converted to a count of moves first; printed as centipawns they would look like
// an enormous material lead.
std::string scoreText(int32_t score) {
    if (isMateScore(score)) return "mate " + std::to_string(mateMoves(score));
    return "cp " + std::to_string(score);
}

std::string wdlText(int32_t score, const Board& position) {
    const eval::Wdl w = eval::wdl(score, position);
    return " wdl " + std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
}

void SearchReporter::begin(const Board& position, bool showWdl) {
    // A copy, so the reporter does not depend on the caller's board while lines are being written.
    root = position;
    wdl = showWdl;
}

void SearchReporter::line(const LineReport& r) {
    std::string text = "info depth " + std::to_string(r.depth) + " seldepth " + std::to_string(r.selDepth) +
                       " multipv " + std::to_string(r.multiPV) + " score " + scoreText(r.score);
    if (wdl) text += wdlText(r.score, root);
    // A bound marks a score that is only a limit: the true one is at least (lower) or at most
    // (upper) the number shown. An exact score gets neither word.
    if (r.bound == ScoreBound::LOWER) text += " lowerbound";
    if (r.bound == ScoreBound::UPPER) text += " upperbound";
    text += " nodes " + std::to_string(r.nodes) + " nps " + std::to_string(r.nps) + " hashfull " +
            std::to_string(r.hashfull) + " time " + std::to_string(r.timeMs) + " pv";
    for (int32_t i = 0; i < r.pvLength; ++i) {
        text += ' ';
        text += moveToString(r.pv[i]);
    }
    Output::line(text);
}

void SearchReporter::currentMove(const CurrentMoveReport& r) {
    Output::line("info depth " + std::to_string(r.depth) + " currmove " + moveToString(r.move) + " currmovenumber " +
                 std::to_string(r.number));
}

void SearchReporter::bestMove(const Move& best, const Move& ponder) {
    // A null best move means there is no move to give; the interface still gets its "bestmove"
    // line, with 0000 as the move.
    if (isNullMove(best)) {
        Output::line("bestmove 0000");
    } else if (!isNullMove(ponder)) {
        Output::line("bestmove " + moveToString(best) + " ponder " + moveToString(ponder));
    } else {
        Output::line("bestmove " + moveToString(best));
    }
}

void SearchReporter::weakerMove(const Move&, int32_t, int32_t, int32_t) {
    // The interface sees the move in "bestmove"; a weakened engine does not announce its choice.
}

void SearchReporter::threadsShort(int32_t started, int32_t asked) {
    Output::line("info string only " + std::to_string(started) + " of " + std::to_string(asked) +
                 " search threads could be started");
}

void SearchReporter::noSearchThread() {
    Output::line("info string no search thread could be started; answering from a short search");
}

}  // namespace next
