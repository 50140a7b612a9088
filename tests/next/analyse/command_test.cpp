// "tarnwick-next analyse" run as its executable: the same output for the same node limit
// whatever the number of games at once, bad games written back unchanged among good ones,
// files and folders named on the command line, bad options, the pictures, and the annotated
// games read back by Debian's pgn-extract where it is installed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "analyse_test_util.h"

namespace {

using analyse_test::dataPath;
using analyse_test::fileText;
using analyse_test::mainLine;
using analyse_test::readAll;

// Runs the built program through the shell, each test in a scratch folder of its own, and judges
// it by its exit status and by the files it leaves there. Every run through analyse() overwrites
// the two captured streams, so out() and err() speak only of the latest run and a result needed
// later must be copied first. Expected games come from reading the input in this process with
// readAll, and the program's output goes through the same reader for comparison.
class AnalyseCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time in separate
        // processes out of each other's folders.
        dir = ::testing::TempDir() + "analyse_" + info->name() + "_" + std::to_string(::getpid());
        // Process ids come round again, so a folder left by a run that never reached TearDown is
        // cleared first; stale files could otherwise pass for new output.
        std::system(("rm -rf '" + dir + "'").c_str());
        ::mkdir(dir.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the command with the arguments (shell words); its output lands in out and err.
    int analyse(const std::string& arguments, const std::string& stdinFile = "/dev/null") {
        // The arguments go in unquoted so that the shell splits them, which is why callers put
        // their own single quotes around paths. Standard input is always redirected: by default a
        // run that reads "-" meets the end of input at once instead of waiting on a terminal.
        return shell(std::string("'") + TARNWICK_NEXT_BINARY + "' analyse " + arguments + " <'" + stdinFile + "' >'" +
                     dir + "/out' 2>'" + dir + "/err'");
    }
    static int shell(const std::string& command) {
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code: on Linux, exit code 2 arrives as
        // 512. A shell that did not end normally gives -1, which no expected status equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return fileText(dir + "/out"); }
    std::string err() const { return fileText(dir + "/err"); }

    std::string dir;
};

TEST_F(AnalyseCommand, SameOutputWhateverTheNumberOfGamesAtOnce) {
    const std::string input = dataPath("good.pgn");
    ASSERT_EQ(analyse("--nodes 3000 --jobs 1 '" + input + "'"), 0) << err();
    // Kept as a copy, since the next run overwrites the file it was read from.
    const std::string one = out();
    ASSERT_EQ(analyse("--nodes 3000 --jobs 2 --quiet '" + input + "'"), 0) << err();
    EXPECT_EQ(out(), one);
    EXPECT_EQ(err(), "");
    // The same bytes through standard input, so the output may not depend on how the games came in
    // either.
    ASSERT_EQ(analyse("--nodes 3000 --jobs 3 --quiet -", input), 0) << err();
    EXPECT_EQ(out(), one);

    // The games come back in their order with their moves, every move evaluated but a mate.
    const std::vector<analyse_test::ReadOutcome> before = readAll(fileText(input));
    const std::vector<analyse_test::ReadOutcome> after = readAll(one);
    ASSERT_EQ(after.size(), before.size());
    for (size_t g = 0; g < after.size(); ++g) {
        ASSERT_TRUE(after[g].read) << after[g].problem;
        EXPECT_EQ(after[g].game.tag("Event"), before[g].game.tag("Event"));
        EXPECT_EQ(mainLine(after[g].game.moves), mainLine(before[g].game.moves));
        for (const next::analyse::PgnNode& node : after[g].game.moves.nodes) {
            // The position after a mating move has no evaluation, so such a move need not carry a
            // comment.
            if (node.san.back() == '#') continue;
            ASSERT_FALSE(node.comments.empty()) << node.san;
            EXPECT_EQ(node.comments[0].rfind("[%eval ", 0), 0u) << node.san;
        }
    }
}

TEST_F(AnalyseCommand, BadGamesAreReportedAndWrittenBackUnchanged) {
    const std::string input = dataPath("mixed.pgn");
    ASSERT_EQ(analyse("--nodes 1500 --jobs 3 -o '" + dir + "/annotated.pgn' '" + input + "'"), 0) << err();
    const std::string text = fileText(dir + "/annotated.pgn");
    EXPECT_EQ(out(), "");
    const std::vector<analyse_test::ReadOutcome> source = readAll(fileText(input));
    // The search position only moves forward through the output, so finding each game from here on
    // also proves that the games kept their order.
    size_t at = 0;
    for (const analyse_test::ReadOutcome& game : source) {
        if (game.read) {
            // Good games in their place, found by their Event tag.
            const size_t found = text.find("[Event \"", at);
            ASSERT_NE(found, std::string::npos);
            // One past the tag just found; searching from the tag itself would find the same game
            // again.
            at = found + 1;
        } else {
            // The blank line belongs to the match: a game without a result needs it, and the next
            // game's tags, to stay apart from its neighbour.
            const size_t found = text.find(game.raw.text + "\n\n", at);
            ASSERT_NE(found, std::string::npos) << "game " << game.raw.number << " not written back as it was";
            EXPECT_EQ(text.compare(found, 8, "[Event \""), 0);
            at = found + game.raw.text.size();
            EXPECT_NE(err().find("game " + std::to_string(game.raw.number) + " cannot be read, written back unchanged: " +
                                 game.problem),
                      std::string::npos)
                << err();
        }
    }
    // Unreadable games leave the exit status at 0; this summary and the line for each bad game are
    // what tells of them.
    EXPECT_NE(err().find("11 games: 4 analysed, 7 could not be read"), std::string::npos) << err();
    // Neither the bad games nor the good around them lose a byte: the good ones read back.
    size_t good = 0;
    for (const analyse_test::ReadOutcome& game : readAll(text)) good += game.read ? 1 : 0;
    EXPECT_EQ(good, 4u);
}

TEST_F(AnalyseCommand, RefusesBadOptionsAndFilesWithAReason) {
    const std::string input = "'" + dataPath("good.pgn") + "'";
    // Status 2 stands for a command line that makes no sense, 1 for a file or folder that cannot
    // be used. The text is only a part of the message, enough to show which check refused.
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--nodes x " + input, 2, "--nodes takes nodes from 1 to"},
        {"--nodes 0 " + input, 2, "--nodes takes"},
        {"--depth 1000 " + input, 2, "--depth takes a depth from 1 to 100"},
        {"--movetime -5 " + input, 2, "--movetime takes"},
        {"--threads 0 " + input, 2, "--threads takes"},
        {"--hash 99999999999 " + input, 2, "--hash takes"},
        {"--mistake 0.5 --blunder 0.3 " + input, 2, "the thresholds must grow"},
        {"--blunder nan " + input, 2, "--blunder takes"},
        {"--inaccuracy 2 " + input, 2, "--inaccuracy takes"},
        {"--bogus " + input, 2, "unknown option --bogus"},
        {"--quiet=1 " + input, 2, "--quiet takes no value"},
        {"--nodes", 2, "--nodes needs a value"},
        {input + " " + input, 2, "one input file at most"},
        {"'" + dir + "/missing.pgn'", 1, "cannot open"},
        {"'" + dir + "'", 1, "is a folder"},
        {"-o '" + dir + "/no/such/folder/out.pgn' " + input, 1, "cannot write"},
        {"--svg '" + dataPath("good.pgn") + "' " + input, 1, "cannot make the folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analyse(c.arguments), c.status) << c.arguments;
        EXPECT_NE(err().find(c.says), std::string::npos) << c.arguments << ": " << err();
        // A refused run leaves standard output empty, so a message never ends up among the games.
        EXPECT_EQ(out(), "") << c.arguments;
    }
    EXPECT_EQ(analyse("--help"), 0);
    EXPECT_EQ(out().rfind("usage: tarnwick-next analyse", 0), 0u);
    // No games at all is no error.
    EXPECT_EQ(analyse("--quiet -"), 0) << err();
    EXPECT_EQ(out(), "");
}

TEST_F(AnalyseCommand, WritesOnePictureOfEachAnalysedGame) {
    std::string games = fileText(dataPath("good.pgn"));
    games += "[White \"../../evil\"]\n[Black \"<b> & 'c'\"]\n\n1. e4 e5 *\n";
    {
        // The inner block closes the file, which flushes it before the program opens it.
        std::ofstream file(dir + "/games.pgn");
        file << games << fileText(dataPath("mixed.pgn"));
    }
    ASSERT_EQ(analyse("--nodes 1500 --quiet --svg '" + dir + "/pictures' '" + dir + "/games.pgn'"), 0) << err();
    // The number is the game's place in the whole input, with unreadable games counted. The game
    // added above is the fifth, so the readable games of mixed.pgn, its 1st, 3rd, 8th and 10th,
    // become 6, 8, 13 and 15. Path separators and markup characters in player names do not reach
    // the file name.
    const char* names[] = {"0001-White_A-Black_B_C.svg", "0002-Morphy-Duke_and_Count.svg", "0003-W-B.svg",
                           "0004-W-B.svg", "0005-evil-b_c.svg", "0006-A_B-C.svg", "0008-Morphy-Duke_and_Count.svg",
                           "0013-W8-B8.svg", "0015-W10-B10.svg"};
    const bool xmllint = shell("command -v xmllint >/dev/null 2>&1") == 0;
    for (const char* name : names) {
        const std::string path = dir + "/pictures/" + name;
        const std::string svg = fileText(path);
        ASSERT_FALSE(svg.empty()) << name;
        std::string why;
        EXPECT_TRUE(analyse_test::wellFormedXml(svg, why)) << name << ": " << why;
        if (xmllint) {
            EXPECT_EQ(shell("xmllint --noout '" + path + "' 2>/dev/null"), 0) << name;
        }
    }
    // The loop shows that the expected pictures exist; the count shows there are no others, such
    // as one for an unreadable game.
    EXPECT_EQ(shell("test $(ls '" + dir + "/pictures' | wc -l) -eq " + std::to_string(std::size(names))), 0);
    // Inside the picture the name stays complete, with its markup characters escaped.
    EXPECT_NE(fileText(dir + "/pictures/0005-evil-b_c.svg").find("&lt;b&gt; &amp; &apos;c&apos;"), std::string::npos);
}

// The reader the interfaces' own PGN tools use reads every annotated game back without a
// complaint and to the same moves. Debian's pgn-extract; CI installs it.
TEST_F(AnalyseCommand, PgnExtractReadsTheAnnotatedGamesToTheSameMoves) {
    std::string tool;
    // Debian installs it under /usr/games, which is often not on the PATH of a build, so the full
    // paths are tried before the plain name.
    for (const char* candidate : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"}) {
        if (::access(candidate, X_OK) == 0) tool = candidate;
    }
    if (tool.empty() && shell("command -v pgn-extract >/dev/null 2>&1") == 0) tool = "pgn-extract";
    if (tool.empty()) GTEST_SKIP() << "pgn-extract is not installed";
    const std::string input = dataPath("good.pgn");
    // The depth is switched on so that the longer form of the evaluation comment is put before the
    // other reader too.
    ASSERT_EQ(analyse("--nodes 3000 --quiet --show-depth -o '" + dir + "/annotated.pgn' '" + input + "'"), 0) << err();
    // Tags, comments, variations and NAGs are left out of what it writes, though it still has to
    // parse them; what remains is the moves in UCI form and the result.
    ASSERT_EQ(shell("'" + tool + "' -s -Wuci --notags --nocomments --novars --nonags -l'" + dir + "/log' -o'" + dir +
                    "/moves' '" + dir + "/annotated.pgn'"),
              0);
    // pgn-extract says nothing when it had nothing to complain about.
    EXPECT_EQ(fileText(dir + "/log"), "");
    std::vector<std::string> lines;
    std::istringstream moves(fileText(dir + "/moves"));
    for (std::string line; std::getline(moves, line);) {
        // Blank lines are dropped so that line g belongs to game g.
        if (!line.empty()) lines.push_back(line);
    }
    const std::vector<analyse_test::ReadOutcome> source = readAll(fileText(input));
    ASSERT_EQ(lines.size(), source.size());
    for (size_t g = 0; g < source.size(); ++g) {
        // pgn-extract writes promotions in upper case.
        std::string expected = mainLine(source[g].game.moves) + " " + source[g].game.result;
        std::string got = lines[g];
        // Lowering the whole line is harmless: squares are in lower case already and results hold
        // no letters. The cast is needed because std::tolower is undefined for negative char
        // values.
        for (char& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(got, expected) << "game " << g + 1;
    }
}

}  // namespace
