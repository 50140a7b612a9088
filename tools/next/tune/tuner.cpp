/*
 * Turns positions with known results into sparse rows of weight uses, then fits the weights to
 * them by gradient descent. readPositions feeds a callback that stores positions through
 * addPosition; from there the tuning works on the Dataset alone, with no board. The error and the
 * gradient both go through evaluate and sigmoid and are split over threads, each worker writing to
 * its own slot. Changing targets or k changes the error being minimised, so settle both before
 * calling tune. weightsSource finally prints the rounded weights as source.
 */
#include "tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "board/board.h"
#include "next/data/shard.h"
#include "next/eval/evaluate.h"

namespace next::tune {

using eval::WEIGHT_COUNT;
using eval::WEIGHT_GROUPS;
using eval::WEIGHTS;

Params Params::fromTable() {
    Params p;
    for (int i = 0; i < WEIGHT_COUNT; ++i) {
        p.mg.push_back(WEIGHTS[i].mg);
        p.eg.push_back(WEIGHTS[i].eg);
    }
    return p;
}

Params Params::rounded() const {
    Params p = *this;
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    for (double& v : p.mg) v = std::round(v);
    for (double& v : p.eg) v = std::round(v);
    return p;
}

namespace {

// Blank text gives an empty string. Stripping '\r' matters because data files are opened in binary
// mode.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Runs body(first, last, worker) on `threads` contiguous slices of [0, count).
void parallel(size_t count, int threads, const std::function<void(size_t, size_t, int)>& body) {
    threads = std::max(1, threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Multiplying before dividing leaves no gap or overlap: 10 items on 3 threads give [0,3),
        // [3,6) and [6,10). With fewer items than threads, some slices are empty.
        const size_t first = count * t / threads, last = count * (t + 1) / threads;
        workers.emplace_back(body, first, last, t);
    }
    for (std::thread& w : workers) w.join();
}

}  // namespace

bool parseLine(const std::string& line, std::string& fen, double& result) {
    double score;
    return parseLine(line, fen, result, score);
}

// fen and result may already be overwritten when this returns false, so use them only after true.
bool parseLine(const std::string& line, std::string& fen, double& result, double& score) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) return false;
    fen = trim(line.substr(0, bar));
    const size_t next = line.find('|', bar + 1);
    const std::string text = trim(line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
    if (text == "1.0" || text == "1" || text == "1-0") result = 1.0;
    else if (text == "0.5" || text == "1/2-1/2") result = 0.5;
    else if (text == "0.0" || text == "0" || text == "0-1") result = 0.0;
    else return false;
    score = 0;
    if (next != std::string::npos) {
        const std::string field = trim(line.substr(next + 1));
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        // The whole field must be a finite number: "35" passes, while "35cp", "inf" and an empty
        // field after a second bar reject the line.
        if (end == field.c_str() || *end != '\0' || !std::isfinite(value)) return false;
        score = value;
    }
    // Seven slashes separate eight ranks; what the ranks contain is not checked here.
    return std::count(fen.begin(), fen.end(), '/') == 7;
}

// Both rejections come before the first push, so a refused position leaves the arrays unchanged
// and in step.
bool addPosition(Dataset& data, const std::string& fen, double result, double score) {
    Board board;
    board.loadFromFen(fen);
    if (!board.pieces[WHITE_KING] || !board.pieces[BLACK_KING]) return false;
    eval::Trace trace;
    Evaluator::trace(board, trace);
    if (trace.deadDraw) return false;
    for (int i = 0; i < WEIGHT_COUNT; ++i) {
        if (trace.coeff[i] == 0) continue;
        data.index.push_back(static_cast<uint16_t>(i));
        data.coeff.push_back(static_cast<float>(trace.coeff[i]));
    }
    // Closes this row and opens the next: rows of 3 and then 2 uses make begin {0, 3, 5}.
    data.begin.push_back(static_cast<uint32_t>(data.index.size()));
    // The two factors add up to this scale. At half of MAX_PHASE and half of NORMAL_SCALE, each is
    // 0.25.
    const double scale = trace.scale / double(eval::NORMAL_SCALE);
    data.mgFactor.push_back(static_cast<float>(trace.phase / double(eval::MAX_PHASE) * scale));
    data.egFactor.push_back(static_cast<float>((eval::MAX_PHASE - trace.phase) / double(eval::MAX_PHASE) * scale));
    data.result.push_back(static_cast<float>(result));
    data.score.push_back(static_cast<float>(score));
    data.target.push_back(static_cast<float>(result));
    return true;
}

void setTargets(Dataset& data, double k, double lambda) {
    for (size_t i = 0; i < data.size(); ++i) {
        // Computed from result and score, not the old target, so repeated calls don't compound.
        // With lambda 0.75, a win scored 0 gets 0.75 + 0.25 * 0.5 = 0.875.
        data.target[i] = static_cast<float>(lambda * data.result[i] + (1 - lambda) * sigmoid(k, data.score[i]));
    }
}

bool readPositions(const std::string& path,
                   const std::function<bool(const std::string& fen, double result, double score)>& each,
                   std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    uint8_t header[next::data::HEADER_BYTES] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() == static_cast<std::streamsize>(sizeof header) && next::data::validHeader(header)) {
        in.close();
        return next::data::forEachRecord(
            path,
            [&](const next::data::Record& r) {
                const double result = r.result * 0.5;
                // Record scores are from the side to move, so Black's are negated: 40 with Black
                // to move becomes -40 for White.
                const double white = r.sideToMove == 0 ? r.score : -r.score;
                return each(next::data::toFen(r), result, white);
            },
            error);
    }
    // A file shorter than the header leaves the stream failed, and seekg would then do nothing;
    // clear it before rereading as text.
    in.clear();
    in.seekg(0);
    std::string line, fen;
    double result, score;
    while (std::getline(in, line)) {
        if (parseLine(line, fen, result, score) && !each(fen, result, score)) break;
    }
    return true;
}

size_t loadFile(Dataset& data, const std::string& path, size_t maxPositions) {
    size_t added = 0;
    std::string error;
    readPositions(
        path,
        [&](const std::string& fen, double result, double score) {
            if (maxPositions != 0 && added >= maxPositions) return false;
            added += addPosition(data, fen, result, score);
            // Stops at the last wanted position instead of reading one more. Positions refused by
            // addPosition don't count towards the limit.
            return maxPositions == 0 || added < maxPositions;
        },
        error);
    return added;
}

double evaluate(const Dataset& data, size_t i, const Params& params) {
    double mg = 0, eg = 0;
    for (uint32_t u = data.begin[i]; u < data.begin[i + 1]; ++u) {
        mg += data.coeff[u] * params.mg[data.index[u]];
        eg += data.coeff[u] * params.eg[data.index[u]];
    }
    return mg * data.mgFactor[i] + eg * data.egFactor[i];
}

double sigmoid(double k, double score) {
    // A score of 0 gives 0.5; with k 0.005, a score of 200 gives about 0.73.
    return 1.0 / (1.0 + std::exp(-k * score));
}

double meanSquaredError(const Dataset& data, const Params& params, double k, int threads) {
    if (data.size() == 0) return 0;
    std::vector<double> partial(std::max(1, threads), 0.0);
    parallel(data.size(), threads, [&](size_t first, size_t last, int worker) {
        double sum = 0;
        for (size_t i = first; i < last; ++i) {
            const double error = data.target[i] - sigmoid(k, evaluate(data, i, params));
            sum += error * error;
        }
        partial[worker] = sum;
    });
    double total = 0;
    for (double p : partial) total += p;
    return total / data.size();
}

// Fits against data.target, so whether setTargets ran before affects the k found.
double fitK(const Dataset& data, const Params& params, int threads) {
    // The error is unimodal in k; golden-section search on a range wide enough for centipawns.
    double low = 0.0001, high = 0.05;
    // This ratio squared equals one minus itself, so the surviving probe lands where the narrowed
    // range needs one, and each step costs one new error pass. If a wins at first, the range
    // shrinks to 0.0001..0.0309 and the old a, 0.0192, serves as b.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double ea = meanSquaredError(data, params, a, threads), eb = meanSquaredError(data, params, b, threads);
    for (int step = 0; step < 40; ++step) {
        if (ea < eb) {
            high = b;
            b = a;
            eb = ea;
            a = high - ratio * (high - low);
            ea = meanSquaredError(data, params, a, threads);
        } else {
            low = a;
            a = b;
            ea = eb;
            b = low + ratio * (high - low);
            eb = meanSquaredError(data, params, b, threads);
        }
    }
    return (low + high) / 2;
}

void tune(const Dataset& data, Params& params, double k, const TuneSettings& settings,
          const std::function<void(int, double)>& report) {
    const size_t n = WEIGHT_COUNT;
    const int threads = std::max(1, settings.threads);
    const Params start = params;
    // Middlegame weights take slots 0 to n-1 and endgame weights n to 2n-1, in the gradients too.
    std::vector<double> m(2 * n, 0.0), v(2 * n, 0.0);
    std::vector<std::vector<double>> partial(threads, std::vector<double>(2 * n));
    constexpr double BETA1 = 0.9, BETA2 = 0.999, EPSILON = 1e-8;
    for (int pass = 1; pass <= settings.passes; ++pass) {
        parallel(data.size(), threads, [&](size_t first, size_t last, int worker) {
            std::vector<double>& g = partial[worker];
            // Without clearing, gradients of earlier passes would add up.
            std::fill(g.begin(), g.end(), 0.0);
            for (size_t i = first; i < last; ++i) {
                const double s = sigmoid(k, evaluate(data, i, params));
                // d/dscore of (result - s)^2
                const double d = -2.0 * (data.target[i] - s) * s * (1 - s) * k;
                // Chain rule from score to weight. With target 1, s 0.5 and k 0.005, d is
                // -0.00125; a factor of 0.5 and coefficient 2 give gradient -0.00125, so descent
                // raises that weight.
                const double dmg = d * data.mgFactor[i], deg = d * data.egFactor[i];
                for (uint32_t u = data.begin[i]; u < data.begin[i + 1]; ++u) {
                    g[data.index[u]] += dmg * data.coeff[u];
                    g[n + data.index[u]] += deg * data.coeff[u];
                }
            }
        });
        // Offsets the zero start of m and v: at pass 1, m / 0.1 is the gradient itself, making the
        // first step about `rate`. Passes count from 1 because 0 would divide by zero.
        const double correction1 = 1 - std::pow(BETA1, pass), correction2 = 1 - std::pow(BETA2, pass);
        for (size_t j = 0; j < 2 * n; ++j) {
            double grad = 0;
            for (const std::vector<double>& g : partial) grad += g[j];
            grad /= static_cast<double>(data.size());
            double& weight = j < n ? params.mg[j] : params.eg[j - n];
            // Derivative of the l2 penalty, which the reported error leaves out.
            grad += 2 * settings.l2 * (weight - (j < n ? start.mg[j] : start.eg[j - n]));
            if (settings.adam) {
                m[j] = BETA1 * m[j] + (1 - BETA1) * grad;
                v[j] = BETA2 * v[j] + (1 - BETA2) * grad * grad;
                // EPSILON makes a weight with no gradient so far step by 0 instead of 0 / 0.
                weight -= settings.rate * (m[j] / correction1) / (std::sqrt(v[j] / correction2) + EPSILON);
            } else {
                m[j] = BETA1 * m[j] + grad;
                // Under a steady gradient m approaches ten times it, so the effective rate grows
                // tenfold.
                weight -= settings.rate * m[j];
            }
        }
        // With 60 passes and reportEvery 25, reports come at 25, 50 and 60. Testing reportEvery
        // first avoids a modulo by zero.
        if (report && settings.reportEvery > 0 && (pass % settings.reportEvery == 0 || pass == settings.passes)) {
            report(pass, meanSquaredError(data, params, k, threads));
        }
    }
}

std::string weightsSource(const Params& params, const std::string& provenance) {
    const Params r = params.rounded();
    std::ostringstream out;
    out << "// The evaluation's weights (middlegame, endgame), in the order of NEXT_EVAL_GROUPS.\n";
    std::istringstream lines(provenance);
    for (std::string line; std::getline(lines, line);) out << "// " << line << "\n";
    out << "\n#include \"next/eval/weights.h\"\n\nnamespace next::eval {\n\nconst Score WEIGHTS[WEIGHT_COUNT] = {\n";
    // The initialiser is positional, so groups must follow index order without gaps for entries to
    // match their weights.
    for (const eval::WeightGroup& group : WEIGHT_GROUPS) {
        out << "    // " << group.name << "\n";
        const int perLine = std::string(group.name).rfind("PST_", 0) == 0 ? 4 : 8;
        for (int i = 0; i < group.count; ++i) {
            const int w = group.begin + i;
            const auto clampScore = [](double value) {
                return static_cast<int>(std::clamp(value, -32000.0, 32000.0));
            };
            out << (i % perLine == 0 ? "    " : " ") << "{" << clampScore(r.mg[w]) << ", " << clampScore(r.eg[w]) << "},";
            if (i % perLine == perLine - 1 || i == group.count - 1) out << "\n";
        }
    }
    out << "};\n\n}  // namespace next::eval\n";
    return out.str();
}

}  // namespace next::tune
