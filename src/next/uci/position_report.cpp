/*
 * Prints a position and its static evaluation as text for a person. printPosition reads everything
 * from the board it is given. printEvaluation takes one trace of the hand-written evaluation, sums
 * its weighted coefficients into rows, then adds the net's score and the score a search would
 * stand on. Two points of view meet here: the trace is White's, while the net and
 * Evaluator::evaluate score for the side to move, so those are negated before printing when Black
 * is to move.
 */
#include "next/uci/position_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/output.h"
#include "next/board/draw_rules.h"
#include "next/board/see.h"
#include "next/eval/evaluate.h"
#include "next/nnue/accumulator.h"
#include "next/nnue/network.h"

namespace next {

namespace {

// The sign is printed for positive scores and zero too: 35 becomes "+0.35", -120 becomes "-1.20"
// and 0 becomes "+0.00".
std::string pawns(double centipawns) {
    char text[32];
    std::snprintf(text, sizeof(text), "%+.2f", centipawns / 100.0);
    return text;
}

std::string padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The evaluation's groups of weights gathered into the terms a player knows.
struct Term {
    const char* name;
    // Slots a term leaves unset are null pointers, which inTerm skips. A term with more than seven
    // prefixes needs a larger array.
    const char* prefixes[7];
};

// Each entry is one row of the table, printed in this order. The strings are matched against the
// start of weight group names, so renaming a group can drop it from its row without a compile
// error.
constexpr Term TERMS[] = {
    {"Material", {"MATERIAL"}},
    {"Piece squares", {"PST_"}},
    {"Mobility", {"KNIGHT_MOBILITY", "BISHOP_MOBILITY", "ROOK_MOBILITY", "QUEEN_MOBILITY"}},
    {"Pawns", {"PASSED_", "CONNECTED", "ISOLATED", "DOUBLED", "BACKWARD"}},
    {"King safety", {"KING_ATTACK", "SAFE_CHECK", "PAWN_SHIELD", "PAWN_STORM", "KING_OPEN_FILE", "KING_HALF_OPEN_FILE"}},
    {"Pieces", {"BISHOP_PAIR", "ROOK_OPEN_FILE", "ROOK_HALF_OPEN_FILE", "KNIGHT_OUTPOST", "BISHOP_OUTPOST"}},
    {"Threats", {"THREAT_", "HANGING"}},
    {"Tempo", {"TEMPO"}},
};

// A prefix match lets one entry gather several groups: "PST_" takes in every group whose name
// starts that way.
bool inTerm(const Term& term, const char* group) {
    for (const char* prefix : term.prefixes) {
        if (prefix != nullptr && std::strncmp(group, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

}  // namespace

void printPosition(const Board& board, int32_t fullMoveNumber) {
    const std::string rule = " +---+---+---+---+---+---+---+---+";
    Output::line("");
    Output::line(rule);
    // Ranks run from the eighth down so that White is at the bottom; index rank * 8 + file puts a1
    // at 0 and h8 at 63.
    for (int rank = 7; rank >= 0; --rank) {
        std::string row = " |";
        for (int file = 0; file < 8; ++file) {
            row += ' ';
            row += pieceChar[board.squares[rank * 8 + file]];
            row += " |";
        }
        Output::line(row + " " + std::to_string(rank + 1));
        Output::line(rule);
    }
    Output::line("   a   b   c   d   e   f   g   h");
    Output::line("");
    Output::line("Fen: " + board.toFen(fullMoveNumber));
    char key[24];
    // Sixteen digits with leading zeros, so keys have one width; with the terminator they take 17
    // of the 24 bytes.
    std::snprintf(key, sizeof(key), "%016llX", static_cast<unsigned long long>(board.key));
    Output::line(std::string("Key: ") + key);
    std::string checkers = "Checkers:";
    const Bitboard king = board.pieces[makePiece[board.sideToMove][KING]];
    // A king square exists only when there is a king, and attackersTo returns pieces of both
    // colours, hence the mask with the opponent's.
    if (bitCount(king) == 1) {
        const Bitboard attackers = attackersTo(board, bitScanForward(king), board.occupancy()) &
                                   board.colorPieces[opponent(board.sideToMove)];
        forEachSquare(attackers, [&](Square s) { checkers += " " + squareToString[s]; });
    }
    Output::line(checkers);
}

void printEvaluation(const Board& board, const nnue::Network* net, bool byNet) {
    eval::Trace trace;
    const int32_t white = Evaluator::trace(board, trace);
    Output::line("");
    Output::line("Hand-written evaluation, White's side, in pawns (phase " + std::to_string(trace.phase) + "/" +
                 std::to_string(eval::MAX_PHASE) + ", scale " + std::to_string(trace.scale) + "/" +
                 std::to_string(eval::NORMAL_SCALE) + ")");
    Output::line("         Term |    MG     EG | Total");
    Output::line(" -------------+--------------+-------");
    for (const Term& term : TERMS) {
        double mg = 0;
        double eg = 0;
        for (const eval::WeightGroup& group : eval::WEIGHT_GROUPS) {
            if (!inTerm(term, group.name)) continue;
            for (int i = group.begin; i < group.begin + group.count; ++i) {
                mg += trace.coeff[i] * eval::WEIGHTS[i].mg;
                eg += trace.coeff[i] * eval::WEIGHTS[i].eg;
            }
        }
        // Blends by phase, then scales. With mg 40 and eg 80, a phase of half MAX_PHASE gives 60;
        // a scale of half NORMAL_SCALE brings that to 30, shown as +0.30. The mg and eg columns
        // are printed unscaled.
        const double tapered = (mg * trace.phase + eg * (eval::MAX_PHASE - trace.phase)) / eval::MAX_PHASE *
                               trace.scale / eval::NORMAL_SCALE;
        Output::line(padded(term.name, 13) + " | " + padded(pawns(mg), 5) + "  " + padded(pawns(eg), 5) + " | " +
                     padded(pawns(tapered), 5));
    }
    Output::line(" -------------+--------------+-------");
    if (trace.deadDraw) Output::line("Dead-drawn material: the evaluation is 0 whatever the terms");
    Output::line("Hand-written evaluation: " + pawns(white) + " (White's side)");
    // The net's line is there whichever evaluation is chosen, so the two can be compared.
    int32_t netScore = 0;
    if (net != nullptr) {
        netScore = nnue::evaluateFresh(*net, board);
        Output::line("Network evaluation: " + pawns(board.sideToMove == WHITE ? netScore : -netScore) +
                     " (White's side)");
    } else {
        Output::line("Network evaluation: none (no network loaded)");
    }
    // What the search stands on: the net when it is on and loaded, otherwise the hand-written one.
    byNet = byNet && net != nullptr;
    int32_t score = netScore;
    if (!byNet) {
        // Evaluated separately because the trace's score is from White's side, while score must be
        // from the side to move's, like netScore.
        Evaluator evaluator;
        score = evaluator.evaluate(board);
    }
    // The search never evaluates a position that is drawn by rule: it scores it 0 first.
    if (isInsufficientMaterial(board)) {
        Output::line("Drawn by insufficient material: the search scores it 0");
        score = 0;
    }
    Output::line("Final evaluation: " + pawns(board.sideToMove == WHITE ? score : -score) + " (White's side), " +
                 std::to_string(score) + " cp for the side to move, by the " +
                 (byNet ? "network" : "hand-written evaluation"));
}

}  // namespace next
