// Prints what the engine's net computes for positions, for the trainer's tests to compare with
// their own integer forward pass and feature indices:
//   nnue_probe NET_FILE < FEN lines
// One line per FEN: "<eval> | <White's features> | <Black's features>" (features ascending),
// or "error <text>" for a FEN the board refuses.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "next/nnue/accumulator.h"
#include "next/nnue/network.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: nnue_probe NET_FILE < fens\n";
        return 2;
    }
    std::string error;
    const auto net = next::nnue::loadFile(argv[1], error);
    if (!net) {
        std::cout << "refused " << error << "\n";
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        Board board;
        board.loadFromFen(line);
        std::cout << next::nnue::evaluateFresh(*net, board);
        for (int view = 0; view < 2; ++view) {
            std::vector<int> features;
            for (int p = WHITE_PAWN; p <= BLACK_KING; ++p) {
                for (Bitboard b = board.pieces[p]; b; b &= b - 1) {
                    features.push_back(next::nnue::featureIndex(static_cast<PieceColor>(view), static_cast<Piece>(p),
                                                                __builtin_ctzll(b)));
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
