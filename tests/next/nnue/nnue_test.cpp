// The evaluation network in the engine: the loader refuses every damaged file, the vector
// output equals a plain integer reference, the move-by-move accumulators equal fresh ones, and
// the UCI options load and keep nets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "board/move_list.h"
#include "next/next_test_util.h"
#include "next/nnue/accumulator.h"
#include "next/nnue/network.h"
#include "next/uci/uci_engine.h"
#include "nnue/net_fixture.h"
#include "common/output.h"

namespace nnue_test {
namespace {

TEST(NnueLoader, AcceptsAWholeNetAndRefusesEveryDamagedOne) {
    const std::vector<uint8_t> good = randomNetBytes(1);
    std::string error;
    ASSERT_NE(parse(good.data(), good.size(), error), nullptr) << error;

    // Each refusal says what is wrong, with the figures the file itself gave.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string says;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a tarnwick-next net file"});
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "not a tarnwick-next net file"});
    cases.push_back({"payload cut", std::vector<uint8_t>(good.begin(), good.end() - 1),
                     "has " + std::to_string(PAYLOAD_BYTES - 1) + " bytes of weights, its header gives " +
                         std::to_string(PAYLOAD_BYTES)});
    {
        std::vector<uint8_t> b = good;
        b.push_back(0);
        cases.push_back({"a byte too many", b, "has " + std::to_string(PAYLOAD_BYTES + 1) + " bytes of weights"});
    }
    {
        std::vector<uint8_t> b = good;
        b[0] = 'X';
        cases.push_back({"magic", b, "not a tarnwick-next net file"});
    }
    {
        std::vector<uint8_t> b = good;
        putU32(b, 8, FILE_VERSION + 1);
        cases.push_back({"version", b, "format " + std::to_string(FILE_VERSION + 1)});
    }
    {
        std::vector<uint8_t> b = good;
        putU32(b, 12, architectureId(HIDDEN == 256 ? 128 : 256));
        cases.push_back({"architecture", b, "net architecture"});
    }
    {
        // King buckets the engine has no layout for, and bucketed nets of another width.
        std::vector<uint8_t> b = good;
        for (uint32_t buckets : {1u, 2u, 3u, 15u}) {
            putU32(b, 12, architectureId(HIDDEN, buckets));
            cases.push_back({"unknown king buckets", b, "net architecture"});
        }
        putU32(b, 12, architectureId(HIDDEN == 256 ? 128 : 256, 4));
        cases.push_back({"king buckets of another width", b, "net architecture"});
        putU32(b, 12, 0x00030000u | HIDDEN);
        cases.push_back({"unknown layout", b, "unknown layout"});
        // A bucketed id on the plain net's weights: the sizes disagree.
        putU32(b, 12, architectureId(HIDDEN, 4));
        cases.push_back({"bucketed id, plain payload", b,
                         "gives " + std::to_string(PAYLOAD_BYTES) + " bytes of weights, expected " +
                             std::to_string(payloadBytes(4))});
        std::vector<uint8_t> bucketed = randomNetBytes(1, 120, 8);
        putU32(bucketed, 12, architectureId(HIDDEN, 4));
        cases.push_back({"8 buckets' weights under a 4-bucket id", bucketed, "expected " + std::to_string(payloadBytes(4))});
    }
    {
        std::vector<uint8_t> b = good;
        b[HEADER_BYTES + 1000] ^= 0x10;
        cases.push_back({"flipped weight bit (checksum)", b, "checksum"});
    }
    {
        std::vector<uint8_t> b = good;
        putU32(b, 16, static_cast<uint32_t>(PAYLOAD_BYTES + 2));
        cases.push_back({"payload size field", b, "header gives " + std::to_string(PAYLOAD_BYTES + 2) + " bytes"});
        putU32(b, 16, 0xFFFFFFFFu);
        cases.push_back({"payload size field at its largest", b, "header gives 4294967295 bytes"});
    }
    {
        // An output weight beyond the bound that keeps the sums exact, with a valid checksum.
        std::vector<uint8_t> b = good;
        const size_t at = HEADER_BYTES + 2 * HIDDEN + 2 * INPUTS * HIDDEN + 10;
        const int tooLarge = OUTPUT_WEIGHT_LIMIT + 1;
        b[at] = static_cast<uint8_t>(tooLarge & 0xFF);
        b[at + 1] = static_cast<uint8_t>(tooLarge >> 8);
        seal(b);
        cases.push_back({"output weight too large", b, "output weight out of range"});
    }
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(parse(c.bytes.data(), c.bytes.size(), why), nullptr) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    std::string why;
    EXPECT_EQ(loadFile(::testing::TempDir() + "no-such-net.nnue", why), nullptr);
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
}

// Nets with 4 or 8 king buckets are read with all their first-layer rows, bucket by bucket, and
// the output layer after them; a file of the largest size the loader takes is read whole.
TEST(NnueLoader, ReadsKingBucketNetsRowByRow) {
    for (int buckets : {4, 8}) {
        const std::vector<uint8_t> bytes = randomNetBytes(30 + buckets, 120, buckets);
        ASSERT_EQ(bytes.size(), HEADER_BYTES + payloadBytes(buckets));
        const std::string path = writeTemp("bucketed.nnue", bytes);
        std::string error;
        auto net = loadFile(path, error);
        ASSERT_NE(net, nullptr) << buckets << ": " << error;
        EXPECT_EQ(net->kingBuckets, buckets);
        const auto i16At = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
        const size_t rows = HEADER_BYTES + 2 * HIDDEN;
        for (int input : {0, INPUTS - 1, INPUTS, inputCount(buckets) - 1}) {
            for (int unit : {0, HIDDEN - 1}) {
                EXPECT_EQ(net->featureWeight(input)[unit], i16At(rows + 2 * (size_t(input) * HIDDEN + unit)))
                    << buckets << " buckets, input " << input << " unit " << unit;
            }
        }
        const size_t outputs = rows + 2 * size_t(inputCount(buckets)) * HIDDEN;
        EXPECT_EQ(net->outputWeight[0][0], i16At(outputs));
        EXPECT_EQ(net->outputWeight[OUTPUT_BUCKETS - 1][2 * HIDDEN - 1], i16At(bytes.size() - 4 * OUTPUT_BUCKETS - 2));
        EXPECT_EQ(net->outputBias[OUTPUT_BUCKETS - 1],
                  static_cast<int32_t>(bytes[bytes.size() - 4] | bytes[bytes.size() - 3] << 8 |
                                       bytes[bytes.size() - 2] << 16 | uint32_t(bytes[bytes.size() - 1]) << 24));
    }
    const std::vector<uint8_t> plain = randomNetBytes(5);
    std::string error;
    auto net = parse(plain.data(), plain.size(), error);
    ASSERT_NE(net, nullptr) << error;
    EXPECT_EQ(net->kingBuckets, 0);
}

// Only a regular file is read: a FIFO without a writer would block in open() for ever, and a
// device or a directory is no net. Each is refused at once, without reading.
TEST(NnueLoader, RefusesEverythingButARegularFile) {
    const std::string fifo = ::testing::TempDir() + "net-fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, ::testing::TempDir(), std::string("/dev/null"), std::string("/dev/zero")}) {
        std::string why;
        EXPECT_EQ(loadFile(path, why), nullptr) << path;
        EXPECT_NE(why.find("is not a regular file"), std::string::npos) << path << ": " << why;
    }
    ::unlink(fifo.c_str());
}

// Through the engine: EvalFile naming a FIFO nobody writes to is answered at once, and the
// engine goes on reading commands.
TEST(NnueOptions, EvalFileRefusesAFifoWithoutWaitingForAWriter) {
    using namespace next_test;
    const std::string fifo = ::testing::TempDir() + "engine-net-fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name EvalFile value " + fifo);
    engine.send("isready");
    EXPECT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile not loaded (" + fifo + " is not a regular file)"), 1);
    engine.send("quit");
    ::unlink(fifo.c_str());
}

// The output layer written out in 64-bit arithmetic, with no vectors and no tricks.
int64_t referenceOutput(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    int64_t sum = 0;
    for (int i = 0; i < 2 * HIDDEN; ++i) {
        // The side to move takes the first HIDDEN weights of the bucket and the other side the
        // second half, so swapping the two arguments changes the result.
        const int64_t v = i < HIDDEN ? us[i] : them[i - HIDDEN];
        const int64_t c = v < 0 ? 0 : (v > QA ? QA : v);
        sum += c * c * net.outputWeight[bucket][i];
    }
    // Squaring brings in QA twice. One division returns the sum to the QA * QB scale, where the
    // bias is added, so it must come first. Integer division drops the fraction toward zero: -7 /
    // 2 is -3, while an arithmetic shift gives -4, and propagate has to agree on negative sums
    // too.
    const int64_t out = sum / QA + net.outputBias[bucket];
    const int64_t cp = out * SCALE / (int64_t(QA) * QB);
    return cp < -EVAL_LIMIT ? -EVAL_LIMIT : (cp > EVAL_LIMIT ? EVAL_LIMIT : cp);
}

// Runs 200 rounds of random accumulators through both implementations and compares them exactly in
// each output bucket. Eval limits and clipping are part of the comparison, since the reference
// applies both.
TEST(NnueOutput, VectorCodeEqualsThePlainSumAtTheExtremes) {
    const std::vector<uint8_t> bytes = randomNetBytes(2);
    std::string error;
    auto net = parse(bytes.data(), bytes.size(), error);
    ASSERT_NE(net, nullptr);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> near(-40, QA + 40);
    Accumulator acc;
    for (int round = 0; round < 200; ++round) {
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < HIDDEN; ++i) {
                // Even rounds stay within 40 of the clipping range, so many units count with their
                // own value; odd rounds use the full 16-bit range, where most units clip to 0 or
                // QA.
                acc.values[side][i] = static_cast<int16_t>(round % 2 ? any(rng) : near(rng));
            }
        }
        // The largest sum the loader allows: every unit at QA with the same sign of weight.
        if (round == 0) {
            // These weights stay for the later rounds, so bucket 3 goes on testing large sums
            // while the other buckets keep their random weights.
            for (int i = 0; i < 2 * HIDDEN; ++i) net->outputWeight[3][i] = OUTPUT_WEIGHT_LIMIT;
            for (int side = 0; side < 2; ++side) std::fill_n(acc.values[side], HIDDEN, int16_t(QA));
        }
        for (int bucket = 0; bucket < OUTPUT_BUCKETS; ++bucket) {
            EXPECT_EQ(propagate(*net, acc.values[0], acc.values[1], bucket),
                      referenceOutput(*net, acc.values[0], acc.values[1], bucket))
                << "round " << round << " bucket " << bucket;
        }
    }
}

TEST(NnueFeatures, MirrorTheBoardForBlackAndPutOwnMenFirst) {
    EXPECT_EQ(featureIndex(WHITE, WHITE_PAWN, A2), 8);
    // A7 is square 48. Black's view flips the rank (48 ^ 56 = 8), so Black's pawn gets the index
    // of White's pawn on A2.
    EXPECT_EQ(featureIndex(BLACK, BLACK_PAWN, A7), 8);
    // The other side's men start at 384 = 6 * 64, after six own piece types of 64 squares. The
    // king is type 5 and E8 is 60: 384 + 320 + 60 = 764.
    EXPECT_EQ(featureIndex(WHITE, BLACK_KING, E8), 384 + 5 * 64 + E8);
    EXPECT_EQ(featureIndex(BLACK, WHITE_KING, E1), 384 + 5 * 64 + E8);
    EXPECT_EQ(featureIndex(BLACK, BLACK_QUEEN, D8), 4 * 64 + D1);
    // The three values fit (men - 2) / 4 rounded down: 30 / 4 gives 7, 0 / 4 gives 0 and 4 / 4
    // gives 1.
    EXPECT_EQ(outputBucket(32), 7);
    EXPECT_EQ(outputBucket(2), 0);
    EXPECT_EQ(outputBucket(6), 1);
}

// With king buckets each side's own king, seen from its own back rank, picks the copy of the
// inputs, and on files e-h it mirrors the board by file so that it stands on a-d. The indices
// are those of the trainer's layouts (4: a-b | c-d on the back rank, the second rank, the rest;
// 8: each back-rank file, a-b | c-d on the second rank, the third, the rest).
TEST(NnueFeatures, KingBucketsPickTheInputsAndMirrorTheFilesForKingsOnTheKingSide) {
    const Network four(4), eight(8);
    struct Case {
        const Network& net;
        PieceColor side;
        Square king;
        Piece piece;
        Square square;
        int index;
        int slot;
    };
    const Case cases[] = {
        {four, WHITE, D1, WHITE_PAWN, A2, 1 * 768 + A2, 2},        // c-d back rank: bucket 1
        {four, WHITE, E1, WHITE_PAWN, A2, 1 * 768 + H2, 3},        // the same bucket, mirrored
        {four, WHITE, B1, WHITE_PAWN, A2, A2, 0},
        {four, BLACK, E8, BLACK_PAWN, A7, 1 * 768 + H2, 3},        // Black's e8 is its e1
        {four, BLACK, G8, WHITE_KING, E1, 384 + 5 * 64 + D8, 1},   // bucket 0 mirrored
        {four, WHITE, H2, BLACK_QUEEN, D8, 2 * 768 + 384 + 4 * 64 + E8, 5},
        {four, WHITE, C5, WHITE_ROOK, H1, 3 * 768 + 3 * 64 + H1, 6},
        {four, BLACK, C4, BLACK_ROOK, H8, 3 * 768 + 3 * 64 + H1, 6},  // Black's rank 5
        {four, BLACK, C2, WHITE_PAWN, B2, 3 * 768 + 384 + B7, 6},     // Black's rank 7
        {eight, WHITE, C1, WHITE_KNIGHT, G1, 2 * 768 + 64 + G1, 4},
        {eight, WHITE, F1, WHITE_KNIGHT, G1, 2 * 768 + 64 + B1, 5},   // f1 is c1 mirrored
        {eight, WHITE, B2, WHITE_QUEEN, D1, 4 * 768 + 4 * 64 + D1, 8},
        {eight, WHITE, F2, WHITE_QUEEN, D1, 5 * 768 + 4 * 64 + E1, 11},  // f2 is c2 mirrored
        {eight, BLACK, A6, BLACK_BISHOP, C8, 6 * 768 + 2 * 64 + C1, 12},  // Black's third rank
        {eight, WHITE, H8, BLACK_ROOK, A8, 7 * 768 + 384 + 3 * 64 + H8, 15},
    };
    for (const Case& c : cases) {
        const View view = viewOf(c.net, c.side, c.king);
        EXPECT_EQ(featureIndex(view, c.piece, c.square), c.index)
            << c.net.kingBuckets << " buckets, side " << c.side << " king " << c.king << " man " << c.piece << " on " << c.square;
        EXPECT_EQ(view.slot, c.slot) << c.net.kingBuckets << " buckets, king " << c.king;
    }
    // Without king buckets the king changes nothing.
    const Network plain(0);
    for (Square king : {A1, E1, H8}) {
        const View view = viewOf(plain, BLACK, king);
        EXPECT_EQ(featureIndex(view, BLACK_QUEEN, D8), featureIndex(BLACK, BLACK_QUEEN, D8));
        EXPECT_EQ(view.slot, 0);
    }
}

// Random games through the stack as the search drives it: a move or a null move makes the
// next ply, a take-back returns to an earlier one; at every ply the lazily updated sums equal
// sums made from nothing. The positions start with castling, en passant and promotions at hand,
// and with kings free to walk across buckets and the mirror line. One stack serves the plain
// net and the bucketed ones in turn, so sums cached for one net must never reach another.
TEST(NnueAccumulator, MoveByMoveSumsEqualFreshOnesAfterMovesNullMovesAndTakeBacks) {
    auto stack = std::make_unique<AccumulatorStack>();
    const char* fens[] = {
        "r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPpP/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/2pP4/8/8/6p1/R3K2R w KQkq c6 0 1",
        START_POSITION_FEN,
        "8/2P5/8/8/8/8/5p2/K6k b - - 0 1",
        "4k3/2p5/8/3P4/8/8/5q2/R3K3 w Q - 0 1",
        "8/3k4/8/2n5/5B2/8/3K4/8 b - - 0 1",
    };
    int checked = 0;
    for (int buckets : {0, 4, 8}) {
        const std::vector<uint8_t> bytes = randomNetBytes(3 + buckets, 120, buckets);
        std::string error;
        auto net = parse(bytes.data(), bytes.size(), error);
        ASSERT_NE(net, nullptr) << error;
        std::mt19937 rng(11 + buckets);
        int viewChanges = 0, castlings = 0;
        for (const char* fen : fens) {
            for (int game = 0; game < 20; ++game) {
                Board board;
                board.loadFromFen(fen);
                stack->reset(*net, board);
                struct Made {
                    MoveBackup backup;
                    bool null;
                };
                std::vector<Made> line;
                for (int step = 0; step < 60; ++step) {
                    const int ply = static_cast<int>(line.size());
                    const bool back = !line.empty() && rng() % 4 == 0;
                    if (back) {
                        const int count = 1 + static_cast<int>(rng() % line.size());
                        for (int k = 0; k < count; ++k) {
                            if (line.back().null) {
                                board.undoNullMove(line.back().backup);
                            } else {
                                board.undoMove(line.back().backup);
                            }
                            line.pop_back();
                        }
                    } else if (ply + 1 < AccumulatorStack::SIZE) {
                        const bool inCheck = board.isAttacked(board.sideToMove, KING);
                        if (!inCheck && rng() % 8 == 0) {
                            Made m{};
                            m.null = true;
                            board.doNullMove(m.backup);
                            stack->pushNull(ply + 1);
                            line.push_back(m);
                        } else {
                            MoveIterator moves;
                            board.generateCaptures(moves, board.sideToMove);
                            board.generateNonCaptures(moves, board.sideToMove);
                            std::vector<Move> legal;
                            LegalityInfo info;
                            board.prepareLegality(info);
                            while (const Move* mv = moves.next()) {
                                if (board.isLegal(*mv, info)) legal.push_back(*mv);
                            }
                            if (legal.empty()) continue;
                            Made m{};
                            m.null = false;
                            const PieceColor mover = board.sideToMove;
                            const int slotBefore = viewOf(*net, mover, kingSquare(board, mover)).slot;
                            board.doMove(legal[rng() % legal.size()], m.backup);
                            stack->pushMove(ply + 1, board, m.backup);
                            line.push_back(m);
                            viewChanges += viewOf(*net, mover, kingSquare(board, mover)).slot != slotBefore;
                            castlings += m.backup.castled();
                        }
                    }
                    // Not every ply is looked at, as in a search.
                    if (rng() % 3 == 0) continue;
                    const int now = static_cast<int>(line.size());
                    Accumulator fresh;
                    refresh(*net, board, fresh);
                    const Accumulator& kept = stack->at(now, board);
                    ASSERT_EQ(0, std::memcmp(&fresh.values, &kept.values, sizeof(fresh.values)))
                        << buckets << " buckets, " << fen << " game " << game << " step " << step;
                    ASSERT_EQ(stack->evaluate(now, board), evaluateFresh(*net, board));
                    ++checked;
                }
            }
        }
        EXPECT_GT(castlings, 20) << buckets;
        if (buckets > 0) {
            EXPECT_GT(viewChanges, 300) << buckets;
        } else {
            EXPECT_EQ(viewChanges, 0);
        }
    }
    EXPECT_GT(checked, 4000);
}

TEST(NnueOptions, EvalFileLoadsANetAndKeepsTheCurrentOneOnABadFile) {
    using namespace next_test;
    const std::string good = writeTemp("good.nnue", randomNetBytes(4, 60));
    // The same seed and range give the same bytes as the good file, so one flipped bit is the
    // whole difference.
    std::vector<uint8_t> damaged = randomNetBytes(4, 60);
    damaged[HEADER_BYTES + 77] ^= 1;
    const std::string bad = writeTemp("bad.nnue", damaged);
    const std::string cut = writeTemp("cut.nnue", std::vector<uint8_t>(damaged.begin(), damaged.begin() + 5000));

    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // The table is cleared first, so that no score of an earlier search answers.
    const auto scoreOf = [&]() {
        engine.send("setoption name Clear Hash");
        const std::vector<std::string> lines = engine.search("position startpos moves e2e4", "go depth 1");
        for (const std::string& l : lines) {
            const size_t at = l.find(" score cp ");
            // The searched text is 10 characters long, and stoi stops at the blank after the
            // number. A mate score has no such text and ends in the failure below.
            if (at != std::string::npos) return std::stoi(l.substr(at + 10));
        }
        ADD_FAILURE() << "no score";
        return 0;
    };
    engine.send("setoption name Use NNUE value false");
    const int handWritten = scoreOf();
    // The file is named while the net is still off, so the first search with the net on already
    // uses it.
    engine.send("setoption name EvalFile value " + good);
    engine.send("setoption name Use NNUE value true");
    const int netScore = scoreOf();
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile " + good + " loaded"), 1);
    // A wrong checksum, a short file and a missing file: after each, the score must still be that
    // of the good net.
    for (const std::string& file : {bad, cut, ::testing::TempDir() + "missing.nnue"}) {
        engine.send("setoption name EvalFile value " + file);
        EXPECT_EQ(scoreOf(), netScore) << file;
    }
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile not loaded ("), 3);
    // If both scores were equal, the checks in the loop would also pass with the net never in use.
    EXPECT_NE(netScore, handWritten);
    engine.send("setoption name Use NNUE value false");
    EXPECT_EQ(scoreOf(), handWritten);
}

// The search with a bucketed net: a net with king buckets that evaluates as a plain one does
// must lead the search through the same nodes to the same score, in openings with castling and
// in endings where the kings walk across buckets and the mirror line; so every refresh from the
// cache in a real search, after nets loaded one after the other, gives the right sums. (A
// refresh left out cannot show here, the buckets being alike: the random games above see it.)
TEST(NnueOptions, ABucketedNetThatEvaluatesAsThePlainOneSearchesTheSameTree) {
    using namespace next_test;
    const std::vector<uint8_t> plain = mirrorSymmetricNetBytes(41);
    const std::string plainFile = writeTemp("twin-plain.nnue", plain);
    const std::string fourFile = writeTemp("twin-4.nnue", bucketedTwinBytes(plain, 4));
    const std::string eightFile = writeTemp("twin-8.nnue", bucketedTwinBytes(plain, 8));
    const char* positions[][2] = {
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 7"},
        {"position fen 8/3k4/8/2n5/5B2/8/3K4/8 b - - 0 1", "go depth 9"},
        {"position fen 4k3/2p5/8/3P4/8/8/5q2/R3K3 w Q - 0 1", "go depth 8"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // The last line with nodes before bestmove, with the time taken out.
    const auto lastInfo = [&](const char* position, const char* go) {
        engine.send("setoption name Clear Hash");
        std::string last;
        for (const std::string& l : engine.search(position, go)) {
            if (l.find(" nodes ") != std::string::npos && l.find(" pv ") != std::string::npos) last = l;
        }
        for (const char* field : {" time ", " nps ", " hashfull "}) {
            const size_t at = last.find(field);
            if (at == std::string::npos) continue;
            const size_t end = last.find(' ', at + std::strlen(field));
            last.erase(at, end - at);
        }
        return last;
    };
    std::vector<std::string> want;
    engine.send("setoption name Use NNUE value true");
    engine.send("setoption name EvalFile value " + plainFile);
    for (const auto& p : positions) want.push_back(lastInfo(p[0], p[1]));
    for (const std::string& file : {fourFile, eightFile}) {
        engine.send("setoption name EvalFile value " + file);
        for (size_t i = 0; i < std::size(positions); ++i) {
            ASSERT_FALSE(want[i].empty());
            EXPECT_EQ(lastInfo(positions[i][0], positions[i][1]), want[i]) << file << ": " << positions[i][0];
        }
    }
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile " + fourFile + " loaded"), 1);
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile " + eightFile + " loaded"), 1);
    engine.send("quit");
}

// An engine in this process whose lines are kept, for what it says and which nets it holds.
class QuietEngine {
public:
    QuietEngine() {
        Output::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~QuietEngine() { Output::setSink({}); }
    // The lines one command writes (none of these commands searches).
    std::vector<std::string> say(const std::string& command) {
        lines.clear();
        engine.handle(command);
        return lines;
    }
    std::string netLine(const std::string& fen) {
        say("position fen " + fen);
        for (const std::string& l : say("eval")) {
            if (l.rfind("Network evaluation:", 0) == 0) return l;
        }
        return std::string();
    }

    std::vector<std::string> lines;
    next::UciEngine engine;
};

// Every EvalFile load replaces the net before it, which is freed at once; the built-in net is
// never freed, and an engine that ends frees the net it loaded.
TEST(NnueOptions, ANetNoLongerInUseIsFreed) {
    const std::string first = writeTemp("first.nnue", randomNetBytes(11, 60));
    const std::string second = writeTemp("second.nnue", randomNetBytes(12, 60));
    std::vector<uint8_t> damaged = randomNetBytes(13, 60);
    damaged[HEADER_BYTES + 5] ^= 1;
    const std::string bad = writeTemp("damaged.nnue", damaged);
    int32_t base = 0;
    {
        QuietEngine q;
        base = Network::alive();
        for (int i = 0; i < 50; ++i) {
            const std::string& file = i % 2 == 0 ? first : second;
            ASSERT_EQ(q.say("setoption name EvalFile value " + file),
                      std::vector<std::string>{"info string EvalFile " + file + " loaded"});
            ASSERT_EQ(Network::alive(), base + 1) << "after load " << i;
        }
        q.say("setoption name EvalFile value " + bad);
        EXPECT_EQ(Network::alive(), base + 1) << "a refused file frees nothing and adds nothing";
        q.say("setoption name EvalFile value <default>");
        EXPECT_EQ(Network::alive(), base);
        q.say("setoption name EvalFile value " + first);
        EXPECT_EQ(Network::alive(), base + 1);
    }
    EXPECT_EQ(Network::alive(), base);
}

// The net belongs to its engine: a second engine starts from the built-in net and leaves the
// first one's net as it was.
TEST(NnueOptions, EachEngineKeepsItsOwnNet) {
    const std::string file = writeTemp("own.nnue", randomNetBytes(21, 60));
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    std::string builtinLine;
    {
        QuietEngine fresh;
        builtinLine = fresh.netLine(fen);
    }
    QuietEngine loaded;
    loaded.say("setoption name EvalFile value " + file);
    const std::string loadedLine = loaded.netLine(fen);
    ASSERT_FALSE(loadedLine.empty());
    EXPECT_NE(loadedLine, builtinLine);
    {
        next::UciEngine other;
        EXPECT_EQ(loaded.netLine(fen), loadedLine);
    }
    EXPECT_EQ(loaded.netLine(fen), loadedLine);
}

}  // namespace
}  // namespace nnue_test
