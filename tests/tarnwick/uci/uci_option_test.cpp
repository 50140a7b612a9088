/*
 * Pins down the exact text a UciOption prints for the UCI protocol and how its stored fields
 * behave. A table pairs options of the spin, button, combo, check and string kinds with their
 * expected lines. The other tests change, shorten or copy an option and read it back through its
 * getters and toString. Each test builds its own options, so the order of the tests does not
 * matter.
 */
#include "tarnwick/uci/uci_option.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct TextCase {
    UciOption option;
    std::string expected;
};

TEST(UciOptionTest, TextFormByKind) {
    // The arguments are name, kind, current value, default, then min, max and choices. Hash holds
    // 32 but defaults to 128, so printing the wrong one of the two fails.
    const std::vector<TextCase> cases = {
        {UciOption("Hash", SPIN_OPTION, "32", "128", 1, 4096, ""),
         "option name Hash type spin default 128 min 1 max 4096"},
        {UciOption("Contempt", SPIN_OPTION, "0", "0", -100, 100, ""),
         "option name Contempt type spin default 0 min -100 max 100"},
        {UciOption("Wide", SPIN_OPTION, "0", "0", INT32_MIN, INT32_MAX, ""),
         "option name Wide type spin default 0 min -2147483648 max 2147483647"},
        // The line ends with the blank after the kind word.
        {UciOption("Clear Hash", BUTTON_OPTION, "", ""), "option name Clear Hash type button "},
        // Two blanks between the default and the choice list, also when the list is empty.
        {UciOption("Style", COMBO_OPTION, "Solid", "Solid", 0, 0, "var Solid var Risky"),
         "option name Style type combo default Solid  var Solid var Risky"},
        {UciOption("Style", COMBO_OPTION, "Solid", "Solid"), "option name Style type combo default Solid  "},
        {UciOption("Ponder", CHECK_OPTION, "true", "false"), "option name Ponder type check default false"},
        {UciOption("Book", STRING_OPTION, "b.bin", ""), "option name Book type string default "},
        {UciOption("Book", STRING_OPTION, "x", "main.bin"), "option name Book type string default main.bin"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.option.toString(), c.expected);
}

TEST(UciOptionTest, TextFormShowsTheDefaultNotTheCurrentValue) {
    UciOption hash("Hash", SPIN_OPTION, "128", "128", 1, 4096, "");
    hash.setValue("32");
    EXPECT_EQ(hash.getValue(), "32");
    EXPECT_EQ(hash.toString(), "option name Hash type spin default 128 min 1 max 4096");
}

TEST(UciOptionTest, ShortConstructorLeavesRangeAndChoicesEmpty) {
    // The value and the default differ on purpose: a constructor that swapped them would fail
    // here.
    const UciOption option("Clear Hash", BUTTON_OPTION, "v", "d");
    EXPECT_EQ(option.getName(), "Clear Hash");
    EXPECT_EQ(option.getType(), BUTTON_OPTION);
    EXPECT_EQ(option.getValue(), "v");
    EXPECT_EQ(option.getDefaultValue(), "d");
    EXPECT_EQ(option.getMin(), 0);
    EXPECT_EQ(option.getMax(), 0);
    EXPECT_EQ(option.getVars(), "");
}

TEST(UciOptionTest, CopyIsIndependentOfTheOriginal) {
    UciOption original("Threads", SPIN_OPTION, "4", "4", 1, 8, "");
    UciOption copy(original);
    // The copy changes in a text field and in a number. Its line still says default 4, because
    // setValue leaves the default alone.
    copy.setValue("2");
    copy.setMax(16);
    EXPECT_EQ(original.getValue(), "4");
    EXPECT_EQ(original.getMax(), 8);
    EXPECT_EQ(copy.toString(), "option name Threads type spin default 4 min 1 max 16");
}

}  // namespace
