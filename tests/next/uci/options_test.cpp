// The options of tarnwick-next: every one is found by its name in any case, its handle reads
// the value the name set, and a value reaches the option exactly as sent, trimmed only at its
// ends (a path may hold two blanks in a row).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "next/next_test_util.h"
#include "next/uci/options.h"
#include "next/uci/tokens.h"
#include "next/nnue/net_fixture.h"

namespace next_test {
namespace {

TEST(NextOptions, TextAfterWordsKeepsInnerBlanksAndTrimsTheEnds) {
    struct Case {
        const char* line;
        size_t words;
        const char* rest;
    } cases[] = {
        {"setoption name EvalFile value /tmp/a  b.nnue", 4, "/tmp/a  b.nnue"},
        {"setoption name EvalFile value \t  /tmp/a \t b  \r\n", 4, "/tmp/a \t b"},
        {"  setoption   name X   value", 4, ""},
        {"setoption name X value", 9, ""},
        {"", 0, ""},
        {"one", 0, "one"},
    };
    for (const Case& c : cases) EXPECT_EQ(next::textAfterWords(c.line, c.words), c.rest) << c.line;
}

TEST(NextOptions, EveryOptionIsFoundInAnyCaseAndItsHandleReadsIt) {
    next::Options options(true);
    for (const next::Option& o : options.all()) {
        std::string upper = o.name;
        std::string lower = o.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& name : {o.name, upper, lower}) {
            const next::Option* found = options.find(name);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(found->name, o.name);
        }
        if (o.id == next::OptionId::TUNED) continue;
        if (o.kind == next::Option::STRING) {
            EXPECT_EQ(options.text(o.id), o.defaultText) << o.name;
        } else if (o.kind != next::Option::BUTTON) {
            EXPECT_EQ(options.value(o.id), o.defaultValue) << o.name;
        }
    }
    EXPECT_EQ(options.find("Hash "), nullptr);
    EXPECT_EQ(options.find("NoSuchOption"), nullptr);
    options.find("multipv")->value = 7;
    EXPECT_EQ(options.value(next::OptionId::MULTI_PV), 7);
    EXPECT_TRUE(next::Options(true).isOn(next::OptionId::USE_NNUE));
    EXPECT_FALSE(next::Options(false).isOn(next::OptionId::USE_NNUE));
}

// The path reaches the loader as sent: two blanks in a row stay two, blanks around it go; the
// option's name may come in any case and with its own blank.
TEST(NextOptions, AValueIsTakenExactlyAsSentTrimmedAtItsEnds) {
    const std::string path = nnue_test::writeTemp("two  blanks.nnue", nnue_test::randomNetBytes(7, 60));
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name evalfile value   " + path + " \t ");
    engine.send("setoption name move OVERHEAD value 0");
    engine.send("setoption name multipv value 2");
    const std::vector<std::string> lines = engine.search("position startpos", "go depth 2");
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile " + path + " loaded"), 1);
    EXPECT_EQ(countLines(engine.lines(), "info string EvalFile not loaded"), 0);
    EXPECT_EQ(countLines(engine.lines(), "info string no such option"), 0);
    long secondLines = 0;
    for (const std::string& l : lines) secondLines += l.rfind("info depth 2 ", 0) == 0 && l.find(" multipv 2 ") != std::string::npos;
    EXPECT_EQ(secondLines, 1);
    engine.send("quit");
}

}  // namespace
}  // namespace next_test
