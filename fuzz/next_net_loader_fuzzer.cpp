// Any bytes as a net file for tarnwick-next's loader. Most bytes are refused, which must happen
// without reading out of bounds; what is accepted must evaluate positions and keep its
// move-by-move sums equal to fresh ones. The first byte picks the form of the input:
//   even: the bytes are the whole file;
//   odd:  the rest of the input is written over a valid net at an offset the next four bytes
//         give, so that whole nets with strange weights get through; with bit 1 set the
//         checksum and size are made to match again, so the weights reach the evaluation; bit
//         2 picks a net with 4 king buckets instead of the plain one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move_list.h"
#include "next/nnue/accumulator.h"
#include "next/nnue/network.h"

namespace {

using namespace next::nnue;

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> makeNet(int kingBuckets) {
    const size_t payload = payloadBytes(kingBuckets);
    std::vector<uint8_t> b(HEADER_BYTES + payload);
    std::memcpy(b.data(), FILE_MAGIC, sizeof(FILE_MAGIC));
    putU32(b, 8, FILE_VERSION);
    putU32(b, 12, architectureId(HIDDEN, static_cast<uint32_t>(kingBuckets)));
    uint32_t x = 12345;
    for (size_t i = HEADER_BYTES; i < b.size(); i += 2) {
        x = x * 1103515245u + 12345u;
        const int v = static_cast<int>((x >> 16) % 121) - 60;
        b[i] = static_cast<uint8_t>(v & 0xFF);
        b[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    putU32(b, 16, static_cast<uint32_t>(payload));
    putU32(b, 20, checksum(b.data() + HEADER_BYTES, payload));
    return b;
}

const std::vector<uint8_t>& baseNet(bool bucketed) {
    static const std::vector<uint8_t> plain = makeNet(0);
    static const std::vector<uint8_t> buckets = makeNet(4);
    return bucketed ? buckets : plain;
}

void exercise(const Network& net) {
    static const char* fens[] = {
        START_POSITION_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2P5/8/8/8/8/5p2/K6k b - - 0 1",
        // Kings that step across buckets and the mirror line at once.
        "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    };
    static AccumulatorStack stack;
    for (const char* fen : fens) {
        Board board;
        board.loadFromFen(fen);
        stack.reset(net, board);
        const int32_t fresh = evaluateFresh(net, board);
        if (fresh < -EVAL_LIMIT || fresh > EVAL_LIMIT || stack.evaluate(0, board) != fresh) __builtin_trap();
        // A few plies of the first legal moves, each checked against a fresh evaluation.
        MoveBackup backups[6];
        int ply = 0;
        for (; ply < 6; ++ply) {
            MoveIterator moves;
            board.generateCaptures(moves, board.sideToMove);
            board.generateNonCaptures(moves, board.sideToMove);
            LegalityInfo info;
            board.prepareLegality(info);
            const Move* chosen = nullptr;
            while (const Move* m = moves.next()) {
                if (board.isLegal(*m, info)) {
                    chosen = m;
                    break;
                }
            }
            if (chosen == nullptr) break;
            board.doMove(*chosen, backups[ply]);
            stack.pushMove(ply + 1, board, backups[ply]);
            if (stack.evaluate(ply + 1, board) != evaluateFresh(net, board)) __builtin_trap();
        }
        while (ply > 0) board.undoMove(backups[--ply]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (size == 0 || (data[0] & 1) == 0) {
        auto net = parse(size == 0 ? data : data + 1, size == 0 ? 0 : size - 1, error);
        if (net) exercise(*net);
        return 0;
    }
    if (size < 5) return 0;
    std::vector<uint8_t> bytes = baseNet((data[0] & 4) != 0);
    uint32_t offset;
    std::memcpy(&offset, data + 1, 4);
    offset %= static_cast<uint32_t>(bytes.size());
    const size_t count = std::min(size - 5, bytes.size() - offset);
    std::memcpy(bytes.data() + offset, data + 5, count);
    if (data[0] & 2) {
        putU32(bytes, 16, static_cast<uint32_t>(bytes.size() - HEADER_BYTES));
        putU32(bytes, 20, checksum(bytes.data() + HEADER_BYTES, bytes.size() - HEADER_BYTES));
    }
    auto net = parse(bytes.data(), bytes.size(), error);
    if (net) exercise(*net);
    return 0;
}
