/*
 * Drives the tuner from its input text to its generated source. A small set of scored positions is
 * parsed and turned into a Dataset, and the tests then check the error, the fitted k, the descent
 * and the blended targets on it. The engine's own evaluation and weight table serve as the
 * reference, so the tuner cannot drift away from what the engine computes. The last tests read the
 * written weights back out of their source text and load the same positions from a text file and a
 * binary shard. Positions keep the order of FIXTURE, and several tests rely on that when they
 * address one by index.
 */
#include "next/tune/tuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>

#include "board/board.h"
#include "next/data/shard.h"
#include "next/eval/evaluate.h"

namespace {

using namespace next::tune;

// A handful of positions whose results agree with their scores, one that does not, and two
// clear advantages that were only drawn, so that the best k lies well inside its range.
const char* const FIXTURE[] = {
    "4k3/8/8/8/8/8/PPPP4/4K3 b - - 0 1 | 0.5 | 280",
    "4k3/ppp5/8/8/8/8/8/4K3 w - - 0 1 | 0.5 | -200",
    "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1 | 1.0 | 300",
    "4k3/pppp4/8/8/8/8/8/4K3 w - - 0 1 | 0.0 | -300",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 | 0.5 | 10",
    "4k3/8/8/8/8/8/4PP2/4K3 b - - 0 1 | 1.0 | 150",
    "3qk3/8/8/8/8/8/8/4K3 w - - 0 1 | 1.0 | -900",
};

// Entry i of the result belongs to FIXTURE[i], which holds only while every line is accepted. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Dataset fixture() {
    Dataset data;
    for (const char* line : FIXTURE) {
        std::string fen;
        double result, score;
        EXPECT_TRUE(parseLine(line, fen, result, score)) << line;
        EXPECT_TRUE(addPosition(data, fen, result, score)) << line;
    }
    return data;
}

TEST(NextTuner, ParsesDataLinesAndRejectsOthers) {
    std::string fen;
    double result = -1;
    ASSERT_TRUE(parseLine("8/8/8/8/8/8/8/K6k w - - 0 1 | 0.5 | 3", fen, result));
    EXPECT_EQ(fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(result, 0.5);
    // Starts at 1 so that the 0 expected below proves parseLine resets the score when the field is
    // absent.
    double score = 1;
    ASSERT_TRUE(parseLine("8/8/8/8/8/8/8/K6k b - - 0 1 |0-1", fen, result, score));
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(score, 0.0) << "no score field";
    ASSERT_TRUE(parseLine("8/8/8/8/8/8/8/K6k b - - 0 1 | 1.0 | -250", fen, result, score));
    EXPECT_EQ(score, -250.0);
    // In turn: empty, no separator, a result outside 0 to 1, an incomplete board, and a score that
    // is not a number. The last must fail even through the overload that does not hand the score
    // back.
    for (const char* bad : {"", "no bar here", "8/8/8/8/8/8/8/K6k w - - 0 1 | 2.0", "8/8/8 w - - | 1.0",
                            "8/8/8/8/8/8/8/K6k w - - 0 1 | 1.0 | twelve"}) {
        EXPECT_FALSE(parseLine(bad, fen, result)) << bad;
    }
    Dataset data;
    EXPECT_FALSE(addPosition(data, "8/8/4k3/8/8/3KN3/8/8 w - - 0 1", 0.5)) << "dead draws teach nothing";
    EXPECT_FALSE(addPosition(data, "8/8/8/8/8/8/8/8 w - - 0 1", 0.5)) << "no kings";
    // A refused position must leave no partial entry behind.
    EXPECT_EQ(data.size(), 0u);
}

TEST(NextTuner, ErrorIsTheMeanSquaredErrorOfTheEvaluation) {
    const Dataset data = fixture();
    const Params params = Params::fromTable();
    const double k = 0.01;
    double expected = 0;
    next::Evaluator evaluator;
    for (size_t i = 0; i < std::size(FIXTURE); ++i) {
        std::string fen;
        double result;
        parseLine(FIXTURE[i], fen, result);
        Board board;
        board.loadFromFen(fen);
        const int32_t score = evaluator.evaluate(board);
        // evaluate() scores for the side to move while results are White's, so the sign turns when
        // Black is to move.
        const double white = board.sideToMove == WHITE ? score : -score;
        // The tuner works in doubles and the engine in integers, hence the tolerance.
        EXPECT_NEAR(evaluate(data, i, params), white, 2.0) << fen;
        // With k = 0.01 a score of 300 predicts 1 / (1 + e^-3), about 0.953; against a win the
        // error is 0.047 and adds about 0.0022.
        const double error = result - 1.0 / (1.0 + std::exp(-k * white));
        expected += error * error;
    }
    expected /= std::size(FIXTURE);
    // Eight threads are more than the seven positions, so some workers may have nothing to do.
    for (int threads : {1, 3, 8}) {
        EXPECT_NEAR(meanSquaredError(data, params, k, threads), expected, 1e-3) << threads << " threads";
    }
}

TEST(NextTuner, FitsKAndDescends) {
    const Dataset data = fixture();
    Params params = Params::fromTable();
    const double k = fitK(data, params, 2);
    const double atK = meanSquaredError(data, params, k, 2);
    // A k half as large again or a third smaller must not fit better, which brackets the minimum
    // from both sides.
    EXPECT_LE(atK, meanSquaredError(data, params, k * 1.5, 2));
    EXPECT_LE(atK, meanSquaredError(data, params, k / 1.5, 2));

    // No error is negative, so -1 still standing after tune() means the report callback never ran.
    double last = -1;
    TuneSettings settings;
    settings.passes = 50;
    settings.rate = 2.0;
    settings.threads = 2;
    settings.reportEvery = 50;
    tune(data, params, k, settings, [&](int, double error) { last = error; });
    EXPECT_GE(last, 0);
    EXPECT_LT(last, atK) << "descent must lower the error";
    // A weight no position uses (a pawn on its first rank) stays where it was.
    const Params start = Params::fromTable();
    EXPECT_EQ(params.mg[next::eval::W_PST_PAWN], start.mg[next::eval::W_PST_PAWN]) << "pawns never stand on the first rank";
}

TEST(NextTuner, TargetsBlendResultAndSearchScore) {
    Dataset data = fixture();
    const double k = 0.01;
    // The last argument is the share of the game result: 1.0 ignores the search score, 0.0 uses it
    // alone.
    setTargets(data, k, 1.0);
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data.target[i], data.result[i]);
    setTargets(data, k, 0.0);
    EXPECT_NEAR(data.target[2], sigmoid(k, 300), 1e-6);
    EXPECT_NEAR(data.target[6], sigmoid(k, -900), 1e-6) << "the won game's position scored as lost by the search";
    setTargets(data, k, 0.5);
    // sigmoid(0.01, -900) is about 0.0001, so the even blend with a won game comes to about
    // 0.50006.
    EXPECT_NEAR(data.target[6], 0.5 * 1.0 + 0.5 * sigmoid(k, -900), 1e-6);
}

TEST(NextTuner, WritesEveryWeightInOrder) {
    Params params = Params::fromTable();
    // The two changed values show rounding to nearest: 123.4 becomes 123, and -7.6 becomes -8
    // where truncation would give -7.
    params.mg[0] = 123.4;
    params.eg[next::eval::WEIGHT_COUNT - 1] = -7.6;
    const std::string source = weightsSource(params, "line one\nline two");
    EXPECT_NE(source.find("// line one\n// line two\n"), std::string::npos);
    std::vector<std::pair<int, int>> found;
    for (size_t at = source.find('{'); at != std::string::npos; at = source.find('{', at + 1)) {
        int mg, eg;
        char close;
        // Only a brace followed by two integers and a closing brace counts as a weight, so an
        // opening brace around the whole table is passed over.
        if (std::sscanf(source.c_str() + at, "{%d, %d%c", &mg, &eg, &close) == 3 && close == '}') {
            found.emplace_back(mg, eg);
        }
    }
    ASSERT_EQ(found.size(), static_cast<size_t>(next::eval::WEIGHT_COUNT));
    EXPECT_EQ(found.front().first, 123);
    EXPECT_EQ(found.back().second, -8);
    // The first and last entries were altered above and are left out here.
    for (int i = 1; i < next::eval::WEIGHT_COUNT - 1; ++i) {
        EXPECT_EQ(found[i].first, next::eval::WEIGHTS[i].mg) << i;
        EXPECT_EQ(found[i].second, next::eval::WEIGHTS[i].eg) << i;
    }
}

// A shard of next_datagen gives the tuner the same positions as the text lines of the same
// data: the result as 1, 0.5, 0 and the score turned to White's side.
TEST(NextTuner, ReadsShardsLikeTextLines) {
    // The process id keeps test processes running at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "tuner_" + std::to_string(::getpid());
    const std::string text = base + ".txt", shard = base + ".bin";
    std::remove(shard.c_str());
    {
        // Declared in an inner block so that the text is flushed and closed before loadFile reads
        // it.
        std::ofstream out(text);
        next::data::ShardWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(shard, error)) << error;
        std::vector<next::data::Record> records;
        for (const char* line : FIXTURE) {
            out << line << "\n";
            std::string fen;
            double result, score;
            ASSERT_TRUE(parseLine(line, fen, result, score));
            Board board;
            board.loadFromFen(fen);
            // The record takes the score from the mover's side: the first fixture line, 280 with
            // Black to move, is stored as -280.
            const int32_t own = static_cast<int32_t>(board.sideToMove == WHITE ? score : -score);
            // Doubling makes the result a whole number: 0, 0.5 and 1 become 0, 1 and 2.
            records.push_back(next::data::fromBoard(board, own, static_cast<uint8_t>(result * 2), 20));
        }
        writer.append(records);
        ASSERT_TRUE(writer.commit(error)) << error;
    }
    Dataset fromText, fromShard, firstThree;
    // A limit of 0 reads everything, while the 3 further down stops after three positions.
    EXPECT_EQ(loadFile(fromText, text, 0), std::size(FIXTURE));
    EXPECT_EQ(loadFile(fromShard, shard, 0), std::size(FIXTURE));
    EXPECT_EQ(fromShard.result, fromText.result);
    EXPECT_EQ(fromShard.score, fromText.score);
    EXPECT_EQ(fromShard.mgFactor, fromText.mgFactor);
    EXPECT_EQ(fromShard.index, fromText.index);
    EXPECT_EQ(fromShard.coeff, fromText.coeff);
    EXPECT_EQ(loadFile(firstThree, shard, 3), 3u);

    // A damaged shard is reported, not read as text.
    std::string error;
    { std::fstream damage(shard, std::ios::in | std::ios::out | std::ios::binary); damage.seekp(16 + 27); damage.put(9); }
    size_t seen = 0;
    // The callback counts and then returns true to go on, so a count of zero shows that nothing
    // was delivered before the damage was noticed.
    EXPECT_FALSE(readPositions(shard, [&](const std::string&, double, double) { return ++seen, true; }, error));
    EXPECT_NE(error.find("record 0"), std::string::npos) << error;
    EXPECT_EQ(seen, 0u);
    EXPECT_FALSE(readPositions(base + ".missing", [](const std::string&, double, double) { return true; }, error));
    std::remove(text.c_str());
    std::remove(shard.c_str());
}

}  // namespace
