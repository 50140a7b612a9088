// The handlers of "position", "setoption", "test" and "go". None of them tokenizes: each looks
// for fixed markers in the collapsed line and reads the number that follows a marker.
#include <exception>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "common/output.h"
#include "common/string_util.h"
#include "tarnwick/uci/uci.h"

namespace {

constexpr const char* STARTPOS_MOVES_MARKER = "position startpos moves ";
constexpr const char* STARTPOS_MARKER = "position startpos";
constexpr const char* FEN_MARKER = "position fen ";
constexpr const char* FEN_MOVES_SEPARATOR = " moves ";

}  // namespace

void Uci::positionCommand() {
    SearchAgent& agent = SearchAgent::getInstance();
    if (StringUtil::contains(line, STARTPOS_MOVES_MARKER)) {
        agent.setPositionFromMoves(StringUtil::getStringAfter(line, STARTPOS_MOVES_MARKER));
    } else if (StringUtil::contains(line, STARTPOS_MARKER)) {
        // What interfaces send before the first move of a game.
        agent.board.setStartPosition();
    } else if (StringUtil::contains(line, FEN_MARKER)) {
        const std::string rest = StringUtil::getStringAfter(line, FEN_MARKER);
        const size_t split = rest.find(FEN_MOVES_SEPARATOR);
        if (split == std::string::npos) {
            agent.setPositionFromFen(rest);
        } else {
            // Interfaces that start games from a set-up position send the moves after it.
            agent.setPositionFromFen(rest.substr(0, split));
            agent.board.playMoves(rest.substr(split + std::string(FEN_MOVES_SEPARATOR).size()));
        }
    }
}

void Uci::setOptionCommand() {
    std::string name;
    try {
        name = StringUtil::getMiddleString(line, "setoption name ", " value");
        const std::string value = StringUtil::getStringAfter(line, "value ");
        for (UciOption* option : options) {
            if (option != nullptr && option->getName() == name) option->setValue(value);
        }
    } catch (const std::exception& e) {
        send(std::string("Exception(Uci): ") + e.what());
    }

    SearchAgent& agent = SearchAgent::getInstance();
    if (name == "Clear Hash") {
        agent.clearHash();
    } else if (name == "Threads") {
        const int32_t index = findOption("Threads");
        if (index >= 0) agent.setThreadNumber(StringUtil::toInt(getOption(index).getValue()));
    } else if (name == "Hash") {
        const int32_t index = findOption("Hash");
        if (index >= 0) agent.resizeHash(static_cast<int64_t>(StringUtil::toInt(getOption(index).getValue())));
    }
}

void Uci::testCommand() {
    // Boards of its own: the position the interface set up stays as it was.
    Board first;
    send("teste -----------------------------");
    Board second(first);
    first.loadFromMoves("c2c4 h7h6 g1f3 g7g6 e2e4 f7f6 f3h4 e7e6 h4g6 d7d6 g6h8 c7c6 d2d4 b7b6 b1c3 a7a6 d1h5");
    Board third;
    third.loadFromMoves("e2e4 h7h6 d2d4 g7g6 b1c3 f7f6 d1g4 e7e6 g4g6");
    first.perft();
    second.perft();
    third.perft();
    Board fourth;
    fourth.loadFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    fourth.perft();
}

void Uci::readGoLimits(const std::string& goLine, SearchAgent& agent) {
    auto afterMarker = [&goLine](const char* marker) { return StringUtil::toInt(StringUtil::getStringAfter(goLine, marker)); };
    // The first blank of a go line follows "go", so each of these cuts is the whole rest of
    // the line after its marker; toInt stops at the blank after the number.
    auto beforeBlank = [&goLine](const char* marker) {
        return StringUtil::toInt(StringUtil::getMiddleString(goLine, marker, " "));
    };

    if (StringUtil::contains(goLine, "wtime")) {
        agent.searchMode = TIME_CONTROL;
        agent.whiteTime = beforeBlank("wtime ");
        agent.whiteIncrement = beforeBlank("winc ");
        agent.blackTime = beforeBlank("btime ");
        agent.blackIncrement = afterMarker("binc ");
        agent.movesToGo = afterMarker("movestogo ");
    } else if (StringUtil::contains(goLine, "go depth")) {
        agent.searchMode = FIXED_DEPTH;
        agent.depth = afterMarker("go depth ");
    } else if (StringUtil::contains(goLine, "go movestogo")) {
        agent.searchMode = MOVES_TO_GO;
        agent.movesToGo = afterMarker("go movestogo ");
    } else if (StringUtil::contains(goLine, "go movetime")) {
        agent.searchMode = MOVE_TIME;
        agent.moveTime = afterMarker("go movetime ");
    } else if (StringUtil::contains(goLine, "go infinite")) {
        agent.searchMode = INFINITE;
    } else if (StringUtil::contains(goLine, "go searchmoves")) {
        agent.searchMode = SEARCH_MOVES;
    } else {
        agent.searchMode = FIXED_DEPTH;
        agent.depth = 1;
    }
}

void Uci::goCommand() {
    SearchAgent& agent = SearchAgent::getInstance();
    readGoLimits(line, agent);
    agent.startSearch();
}
