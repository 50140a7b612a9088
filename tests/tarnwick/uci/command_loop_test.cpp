// Reading, classifying and dispatching lines; the whole program's replies are in tests/tarnwick/e2e.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tarnwick/uci/in_process.h"

namespace {

using tarnwick_test::CapturedOutput;
using tarnwick_test::UciFixture;

// Pairs a line, handed to the classifier exactly as written, with the constant expected back.
struct ClassifyCase {
    std::string line;
    int32_t command;
};

TEST(CommandLoopTest, ClassifiesByTheWholeFirstWordWithCase) {
    // A blank or the end of the line ends the word, which must then match a command exactly. So
    // "uci " and "quit now" are known, while "ucinew" is not cut down to "uci". The word "none"
    // has a constant of its own and does not count as unknown.
    const std::vector<ClassifyCase> cases = {
        {"none", NONE},
        {"quit", QUIT},
        {"uci", UCI},
        {"ucinewgame", UCINEWGAME},
        {"isready", ISREADY},
        {"position startpos", POSITION},
        {"setoption name Hash value 1", SETOPTION},
        {"go depth 3", GO},
        {"stop", STOP},
        {"test", TEST},
        {"unknow", UNRECOGNIZED},
        {"uci ", UCI},
        {"quit now", QUIT},
        {"", UNRECOGNIZED},
        {" ", UNRECOGNIZED},
        {" uci", UNRECOGNIZED},  // an empty first word
        {"UCI", UNRECOGNIZED},
        {"Quit", UNRECOGNIZED},
        {"isReady", UNRECOGNIZED},
        {"uc", UNRECOGNIZED},      // no abbreviations
        {"ucinew", UNRECOGNIZED},
        {"gogo", UNRECOGNIZED},
        {"go\tdepth 3", UNRECOGNIZED},  // a tab does not end the word
        {"isready\r", UNRECOGNIZED},    // nor does a carriage return
        {"\tquit", UNRECOGNIZED},
    };
    for (const ClassifyCase& c : cases) EXPECT_EQ(Uci::classify(c.line), c.command) << "\"" << c.line << "\"";
}

TEST(CommandLoopTest, ReadCommandCollapsesBlanksAndTreatsEndOfInputAsQuit) {
    std::istringstream in("  uci   \n\ngo  depth   2\r\nisready");
    Uci& uci = Uci::getInstance();
    struct Read {
        int32_t command;
        std::string line;
    };
    // One entry per call, in stream order. Runs of blanks shrink to one but the ends are not
    // trimmed: "  uci   " becomes " uci ", whose first word is empty. The carriage return does no
    // harm to "go" because it follows the argument, not the command word.
    const std::vector<Read> reads = {
        {UNRECOGNIZED, " uci "},
        {UNRECOGNIZED, ""},
        {GO, "go depth 2\r"},
        {ISREADY, "isready"},  // the last line needs no line feed
        {QUIT, ""},
        {QUIT, ""},  // and stays at the end
    };
    // The stored command and line must agree with the returned value, because execute() takes no
    // arguments and works from what the Uci holds.
    for (const Read& r : reads) {
        EXPECT_EQ(uci.readCommand(in), r.command);
        EXPECT_EQ(uci.command, r.command);
        EXPECT_EQ(uci.line, r.line);
    }
}

class CommandDispatchTest : public UciFixture {};

TEST_F(CommandDispatchTest, RepliesOfTheCommandsWithoutArguments) {
    struct Reply {
        std::string line;
        std::vector<std::string> output;
    };
    // An unknown line is echoed in its collapsed form, so the three blanks after "Go" come back as
    // one. Executing "quit" returns to the caller.
    const std::vector<Reply> replies = {
        {"isready", {"readyok"}},
        {"none", {}},
        {"stop", {}},
        {"ucinewgame", {}},
        {"", {"Unknown command(). "}},
        {"  uci", {"Unknown command( uci). "}},
        {"unknow", {"Unknown command(unknow). "}},
        {"Go   depth 1", {"Unknown command(Go depth 1). "}},
        {"quit", {}},
    };
    for (const Reply& r : replies) {
        // A new capture per pass starts with no lines, and its destructor removes the sink before
        // the next one is installed.
        CapturedOutput output;
        run(r.line);
        EXPECT_EQ(output.lines, r.output) << "\"" << r.line << "\"";
    }
}

TEST_F(CommandDispatchTest, OptionLookupByExactName) {
    Uci& uci = Uci::getInstance();
    EXPECT_EQ(uci.findOption("Hash"), 0);
    EXPECT_EQ(uci.findOption("Threads"), 1);
    EXPECT_EQ(uci.findOption("Clear Hash"), 2);
    EXPECT_EQ(uci.findOption("hash"), -1);
    EXPECT_EQ(uci.findOption(""), -1);
    EXPECT_EQ(uci.getOption(0).getDefaultValue(), "128");
    // Out of range: an empty option rather than a read past the list.
    EXPECT_EQ(uci.getOption(-1).getName(), "");
    // Three options are installed, so 3 is the first index past the end.
    EXPECT_EQ(uci.getOption(3).getValue(), "");
}

TEST_F(CommandDispatchTest, ClearOptionsEmptiesTheList) {
    Uci& uci = Uci::getInstance();
    uci.clearOptions();
    EXPECT_TRUE(uci.options.empty());
    CapturedOutput output;
    run("uci");
    // With no options left, uciok follows the identification lines directly.
    EXPECT_EQ(output.lines, (std::vector<std::string>{"id name Tarnwick 0.4 TQ", "id author Orvandel", "uciok"}));
}

}  // namespace
