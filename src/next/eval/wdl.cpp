#include "next/eval/wdl.h"

#include <algorithm>
#include <cmath>

#include "next/board/draw_rules.h"
#include "next/eval/score.h"

namespace next::eval {

namespace {

// The model, fitted by tools/next/wdl/fit_wdl.py (the README says on what data): with
// x = material / 78, a win is as likely as not at the score a(x) (the centre) and its chance
// grows as a logistic of (score - a) / b(x) (b: the spread); a loss is the same seen from the
// other side, and a draw is what remains. a and b are cubics in x, b passed through a softplus
// that keeps it above 1 cp.
// BEGIN FITTED (tools/next/wdl/fit_wdl.py: 8000000 of 11788115 positions, 243 files, sample seed 1; mean negative log-likelihood 0.56576)
constexpr double CENTRE[4] = {343.149, -1067.53, 1555.84, -765.133};
constexpr double SPREAD[4] = {84.2012, -199.767, 466.903, -271.936};
// END FITTED

constexpr int32_t MATERIAL_MIN = 10;
constexpr int32_t MATERIAL_MAX = 78;

double cubic(const double (&c)[4], double x) {
    return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

double logistic(double v) {
    return 1.0 / (1.0 + std::exp(-v));
}

}  // namespace

int32_t wdlMaterial(const Board& board) {
    static constexpr int32_t VALUE[6] = {1, 3, 3, 5, 9, 0};
    int32_t total = 0;
    for (int type = PAWN; type < KING; ++type) {
        total += VALUE[type] * (__builtin_popcountll(board.pieces[type]) + __builtin_popcountll(board.pieces[type + 6]));
    }
    return total;
}

Wdl wdl(int32_t score, int32_t material) {
    if (score >= MATE_BOUND) return {1000, 0, 0};
    if (score <= -MATE_BOUND) return {0, 0, 1000};
    const double x = std::clamp(material, MATERIAL_MIN, MATERIAL_MAX) / double(MATERIAL_MAX);
    const double a = cubic(CENTRE, x);
    const double b = std::log1p(std::exp(cubic(SPREAD, x) - 1.0)) + 1.0;
    // Both chances by the same formula, so that a score and its negation mirror exactly.
    const int32_t win = static_cast<int32_t>(std::lround(1000.0 * logistic((score - a) / b)));
    const int32_t loss = static_cast<int32_t>(std::lround(1000.0 * logistic((-score - a) / b)));
    const int32_t draw = std::max(0, 1000 - win - loss);
    return {win, draw, 1000 - win - draw};
}

Wdl wdl(int32_t score, const Board& board) {
    // The search scores such a position 0 without searching; the model, fitted on positions
    // where play goes on, would still give each side chances.
    if (isInsufficientMaterial(board)) return {0, 1000, 0};
    return wdl(score, wdlMaterial(board));
}

}  // namespace next::eval
