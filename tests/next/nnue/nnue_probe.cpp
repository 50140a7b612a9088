// Prints what the engine's net computes for positions, for the trainer's tests to compare with
// their own integer forward pass and feature indices:
//   nnue_probe NET_FILE < FEN lines
// One line per FEN: "<eval> | <White's features> | <Black's features>", the features ascending
// as indices into the net's inputs (for a net with king buckets, bucket * 768 + the index of the
// man as that side sees the board, mirrored by file when its king is on files e-h), or
// "error <text>" for a FEN that is not well formed or lacks a king of a side. A file the loader
// refuses gives one line "refused <why>" and exit status 1.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen_check.h"
#include "next/nnue/accumulator.h"
#include "next/nnue/network.h"

int main(int argc, char** argv) {
    using namespace next::nnue;
    if (argc != 2) {
        std::cerr << "usage: nnue_probe NET_FILE < fens\n";
        return 2;
    }
    std::string error;
    const auto net = loadFile(argv[1], error);
    if (!net) {
        std::cout << "refused " << error << "\n";
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::string problem = fenProblem(line);
        Board board;
        if (problem.empty()) {
            board.loadFromFen(line);
            if (__builtin_popcountll(board.pieces[WHITE_KING]) != 1 || __builtin_popcountll(board.pieces[BLACK_KING]) != 1) {
                problem = "each side needs one king";
            }
        }
        if (!problem.empty()) {
            std::cout << "error " << problem << "\n";
            continue;
        }
        std::cout << evaluateFresh(*net, board);
        for (int side = 0; side < 2; ++side) {
            const View view = viewOf(*net, static_cast<PieceColor>(side), kingSquare(board, static_cast<PieceColor>(side)));
            std::vector<int> features;
            for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
                for (Bitboard b = board.pieces[p]; b; b &= b - 1) {
                    features.push_back(featureIndex(view, static_cast<Piece>(p), __builtin_ctzll(b)));
                }
            }
            std::sort(features.begin(), features.end());
            std::cout << " |";
            for (int f : features) std::cout << ' ' << f;
        }
        std::cout << "\n";
    }
    return 0;
}
