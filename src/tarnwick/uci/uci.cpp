#include "tarnwick/uci/uci.h"

#include <array>

#include "tarnwick/agent/search_agent.h"
#include "common/output.h"
#include "common/string_util.h"

namespace {

// Indexed by Command code. "unknow" is a real entry so that the table has one word per code;
// it classifies as UNRECOGNIZED like any other word would.
constexpr std::array<const char*, 11> COMMAND_WORDS = {
    "none", "quit", "uci", "ucinewgame", "isready", "position", "setoption", "go", "stop", "test", "unknow",
};

// Wording of the banner's middle; the name and author around it are fixed.
constexpr const char* BANNER_NOTICE = "UCI chess engine, version 0.4 TQ, written by";

}  // namespace

std::string engineBanner() {
    return std::string(ENGINE_NAME) + ". " + BANNER_NOTICE + " " + ENGINE_AUTHOR + ". ";
}

Uci::Uci() : command(NONE), line(), options() {}

Uci& Uci::getInstance() {
    static Uci* instance = nullptr;
    if (instance == nullptr) instance = new Uci();
    return *instance;
}

void Uci::setOptions(const std::vector<UciOption*>& list) {
    options = list;
}

int32_t Uci::classify(const std::string& collapsedLine) {
    const size_t blank = collapsedLine.find(' ');
    const std::string firstWord = blank == std::string::npos ? collapsedLine : collapsedLine.substr(0, blank);
    for (size_t code = 0; code < COMMAND_WORDS.size(); ++code) {
        if (firstWord == COMMAND_WORDS[code]) return static_cast<int32_t>(code);
    }
    return UNRECOGNIZED;
}

int32_t Uci::readCommand(std::istream& in) {
    std::string raw;
    const bool gotLine = static_cast<bool>(std::getline(in, raw));
    if (!gotLine) raw.clear();
    StringUtil::collapseBlanks(raw);
    line = raw;
    command = classify(line);
    // End of input (or a broken stream) ends the session like "quit". The empty line it leaves
    // classifies as nothing else, so this cannot hide a real command.
    if (!gotLine) command = QUIT;
    return command;
}

void Uci::execute() {
    SearchAgent& agent = SearchAgent::getInstance();
    switch (command) {
        case NONE:
            break;
        case QUIT:
            // The search still writes its bestmove; the table must outlive it, and shutdown
            // releases the table right after the loop ends.
            agent.stopAndWait();
            break;
        case UCI:
            uciCommand();
            break;
        case UCINEWGAME:
            agent.newGame();
            break;
        case ISREADY:
            send("readyok");
            break;
        case POSITION:
            positionCommand();
            break;
        case SETOPTION:
            setOptionCommand();
            break;
        case GO:
            goCommand();
            break;
        case STOP:
            agent.stopSearch();
            break;
        case TEST:
            testCommand();
            break;
        default:
            send("Unknown command(" + line + "). ");
            break;
    }
}

void Uci::uciCommand() {
    send(std::string("id name ") + ENGINE_NAME + " " + ENGINE_VERSION);
    send(std::string("id author ") + ENGINE_AUTHOR);
    for (const UciOption* option : options) {
        if (option != nullptr) send(option->toString());
    }
    send("uciok");
}

void Uci::clearOptions() {
    for (UciOption* option : options) delete option;
    options.clear();
}

void Uci::send(const std::string& text) {
    Output::line(text);
}

int32_t Uci::findOption(const std::string& name) const {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i] != nullptr && options[i]->getName() == name) return static_cast<int32_t>(i);
    }
    return -1;
}

UciOption Uci::getOption(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= options.size() || options[index] == nullptr) {
        // No such option: an empty one, whose value reads as 0.
        return UciOption(std::string(), STRING_OPTION, std::string(), std::string());
    }
    return *options[index];
}
