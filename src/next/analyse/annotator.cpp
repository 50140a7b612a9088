/*
 * Turns engine searches of a game's main line into comments, marks and variations on that game.
 * The annotate method makes two passes: the first plays the moves on a board and fills one
 * PositionInfo per position, the second compares neighbouring entries to judge the move between
 * them. Expected scores stay in the view of the side to move, while the scores to be printed are
 * turned to White's view as they are stored. Old annotations are thinned or cleared before either
 * pass, so new ones land on prepared nodes.
 */
#include "next/analyse/annotator.h"

#include <algorithm>

#include "board/legal_moves.h"
#include "board/san.h"
#include "next/eval/wdl.h"

namespace next::analyse {

// What the analysis of one position of the main line found.
struct PositionInfo {
    double expected = 0.5;  // for the side to move
    int32_t whiteScore = 0;
    int32_t whiteMate = 0;
    int32_t depth = 0;
    bool mated = false;
    size_t legalMoves = 0;
    Move best = EMPTY_MOVE;
    std::string bestSan;
    std::vector<PgnNode> line;  // the best line in SAN
};

namespace {

double expectedScore(int32_t score, const Board& board) {
    const eval::Wdl w = eval::wdl(score, board);
    // Win and draw are taken as parts of a thousand: a win of 300 and a draw of 400 give (300 +
    // 200) / 1000 = 0.5.
    return (w.win + w.draw / 2.0) / 1000.0;
}

// An input comment without its %eval commands: the new analysis gives its own.
std::string withoutEval(const std::string& text) {
    std::string out = text;
    // Each erase moves the rest of the text up, so the next search starts again at the same index.
    // A command without its ']' takes the rest of the comment with it.
    for (size_t at = out.find("[%eval"); at != std::string::npos; at = out.find("[%eval", at)) {
        const size_t end = out.find(']', at);
        out.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    // A comment left with blanks alone becomes empty, which makes keepComments drop it.
    return out.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : out;
}

void keepComments(std::vector<std::string>& comments) {
    std::vector<std::string> kept;
    for (const std::string& c : comments) {
        std::string rest = withoutEval(c);
        if (!rest.empty()) kept.push_back(std::move(rest));
    }
    comments.swap(kept);
}

// The board is a copy, so playing the line out leaves the caller's position alone. A move that
// matches no legal one ends the line, and the moves before it are kept.
std::vector<PgnNode> sanLine(Board board, const std::vector<Move>& moves, size_t most) {
    std::vector<PgnNode> line;
    for (const Move& m : moves) {
        if (line.size() >= most) break;
        const LegalMoves legal(board);
        const auto it = std::find_if(legal.begin(), legal.end(), [&](const Move& l) { return l.sameMove(m); });
        if (it == legal.end()) break;
        PgnNode node;
        node.move = *it;
        node.san = moveToSan(board, *it);
        line.push_back(std::move(node));
        MoveBackup backup;
        board.doMove(*it, backup);
    }
    return line;
}

const char* markWord(int32_t nag) {
    return nag == NAG_BLUNDER ? "Blunder" : nag == NAG_MISTAKE ? "Mistake" : "Inaccuracy";
}

}  // namespace

Annotator::Annotator(const AnnotateSettings& s, PositionSearcher& engine) : settings(s), searcher(engine) {}

std::string Annotator::evalText(int32_t whiteScore, int32_t whiteMateMoves) {
    // Zero stands for "no mate found"; any other count replaces the score.
    if (whiteMateMoves != 0) {
        std::string mate = "#";
        mate += std::to_string(whiteMateMoves);
        return mate;
    }
    const int32_t size = whiteScore < 0 ? -whiteScore : whiteScore;
    std::string text = whiteScore < 0 ? "-" : "";
    text += std::to_string(size / 100);
    text += '.';
    // The two digits are written one by one to keep a leading zero: -105 gives "-", "1", ".", "0",
    // "5". The sign is written apart because -17 has 0 whole pawns and would lose it.
    text += static_cast<char>('0' + size % 100 / 10);
    text += static_cast<char>('0' + size % 10);
    return text;
}

std::string Annotator::evalCommand(const PositionInfo& info) const {
    std::string text = "[%eval ";
    text += evalText(info.whiteScore, info.whiteMate);
    if (settings.showDepth && info.depth > 0) {
        text += ',';
        text += std::to_string(info.depth);
    }
    text += ']';
    return text;
}

int32_t Annotator::markFor(double drop) const {
    // Tested from the largest threshold down, so the settings must keep that order. With the
    // defaults a drop of 0.25 passes the first test and is a mistake.
    if (drop >= settings.blunder) return NAG_BLUNDER;
    if (drop >= settings.mistake) return NAG_MISTAKE;
    if (drop >= settings.inaccuracy) return NAG_DUBIOUS;
    return 0;
}

GameAnalysis Annotator::annotate(PgnGame& game, const std::function<void()>& positionDone) {
    GameAnalysis analysis;
    searcher.newGame();
    std::vector<PgnNode>& nodes = game.moves.nodes;
    if (settings.keepAnnotations) {
        keepComments(game.moves.comments);
        for (PgnNode& node : nodes) keepComments(node.comments);
    } else {
        game.moves.comments.clear();
        for (PgnNode& node : nodes) {
            node.nags.clear();
            node.comments.clear();
            node.variations.clear();
        }
    }

    // A game of n moves has n + 1 positions: infos[i] is the one before move i, infos[i + 1] the
    // one after it.
    std::vector<PositionInfo> infos(nodes.size() + 1);
    Board board = game.start;
    std::vector<uint64_t> keys{board.key};  // since the last capture or pawn move
    for (size_t i = 0; i <= nodes.size(); ++i) {
        PositionInfo& info = infos[i];
        const LegalMoves legal(board);
        info.legalMoves = legal.size();
        const int32_t toWhite = board.sideToMove == WHITE ? 1 : -1;
        if (legal.empty()) {
            // Without a legal move there is nothing to search: it is mate (0.0 for the side to
            // move) or stalemate (0.5).
            info.mated = board.isAttacked(board.sideToMove, KING);
            info.expected = info.mated ? 0.0 : 0.5;
            info.whiteScore = info.mated ? toWhite * PositionSearcher::matedScore() : 0;
        } else {
            const PositionVerdict v = searcher.search(board, keys);
            analysis.nodes += v.nodes;
            info.expected = expectedScore(v.score, board);
            info.whiteScore = toWhite * v.score;
            info.whiteMate = toWhite * v.mateMoves;
            info.depth = v.depth;
            info.best = v.best;
            // At least one move is asked for whatever the setting, because bestSan is taken from
            // the line's front.
            info.line = sanLine(board, v.line, static_cast<size_t>(std::max(1, settings.linePlies)));
            if (!info.line.empty()) info.bestSan = info.line.front().san;
        }
        if (positionDone) positionDone();
        analysis.whiteExpected.push_back(board.sideToMove == WHITE ? info.expected : 1.0 - info.expected);
        if (i == nodes.size()) break;
        MoveBackup backup;
        board.doMove(nodes[i].move, backup);
        // Positions before a capture or pawn move cannot come back, so their keys are dropped. The
        // current position's key is then added, and is the last one at each search.
        if (board.halfMoveClock == 0) keys.clear();
        keys.push_back(board.key);
    }

    for (size_t i = 0; i < nodes.size(); ++i) {
        PgnNode& node = nodes[i];
        const PositionInfo& before = infos[i];
        const PositionInfo& after = infos[i + 1];
        // The score after the move belongs to the opponent: 0.60 before and 0.55 for the opponent
        // after leave the mover 0.45, a drop of 0.15.
        const double drop = before.expected - (1.0 - after.expected);
        // The two scores come from separate searches, so even the engine's own choice can show a
        // drop; it is left unjudged.
        const bool judged = before.legalMoves > 1 && !node.move.sameMove(before.best);
        const int32_t nag = judged ? markFor(drop) : 0;

        std::string comment = after.mated ? std::string() : evalCommand(after);
        if (nag != 0) {
            analysis.marks.push_back({static_cast<int64_t>(i), nag, drop});
            // Kept input may already carry this NAG, which is then not doubled; a different one
            // stays beside it.
            if (std::find(node.nags.begin(), node.nags.end(), nag) == node.nags.end()) node.nags.push_back(nag);
            if (!comment.empty()) comment += ' ';
            comment += markWord(nag);
            comment += '.';
            if (!before.bestSan.empty()) {
                comment += ' ';
                comment += before.bestSan;
                comment += " was best.";
            }
            if (settings.betterLines && !before.line.empty()) {
                PgnLine better;
                better.nodes = before.line;
                // The score of the position before the move is the score of its best line, so it
                // goes on that line's first move.
                better.nodes.front().comments.push_back(evalCommand(before));
                node.variations.push_back(std::move(better));
            }
        }
        // Placed first, ahead of comments kept from the input.
        if (!comment.empty()) node.comments.insert(node.comments.begin(), comment);
    }
    return analysis;
}

}  // namespace next::analyse
