// The command loop: reads a line, classifies its first word and runs the command.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "tarnwick/uci/uci_option.h"

class SearchAgent;

enum Command : int32_t {
    NONE = 0,
    QUIT = 1,
    UCI = 2,
    UCINEWGAME = 3,
    ISREADY = 4,
    POSITION = 5,
    SETOPTION = 6,
    GO = 7,
    STOP = 8,
    TEST = 9,
    UNRECOGNIZED = 10
};

inline constexpr const char* ENGINE_NAME = "Tarnwick";
inline constexpr const char* ENGINE_VERSION = "0.4 TQ";
inline constexpr const char* ENGINE_AUTHOR = "Orvandel";

class Uci {
public:
    static Uci& getInstance();

    void setOptions(const std::vector<UciOption*>& list);
    int32_t readCommand(std::istream& in);
    void execute();
    void clearOptions();
    static void send(const std::string& text);
    int32_t findOption(const std::string& name) const;
    UciOption getOption(int32_t index) const;

    // Classifies an already collapsed line (also used by readCommand).
    static int32_t classify(const std::string& collapsedLine);

    void positionCommand();
    void setOptionCommand();
    void testCommand();
    void goCommand();

    // The limits part of "go": writes the search mode and the values the line gives into the
    // agent, without starting anything. goCommand is this followed by the search start.
    static void readGoLimits(const std::string& goLine, SearchAgent& agent);

    int32_t command;
    std::string line;
    std::vector<UciOption*> options;

private:
    Uci();
    void uciCommand();
};

// The banner line written at start-up.
std::string engineBanner();
