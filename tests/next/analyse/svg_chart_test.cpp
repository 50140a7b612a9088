// The picture of a game: well-formed XML whatever the tags hold, a dot for every marked move,
// file names that stay in their folder.
#include "next/analyse/svg_chart.h"

#include "analyse_test_util.h"
#include "next/analyse/pgn_game.h"

namespace {

using namespace next::analyse;

TEST(SvgChart, FileNamesKeepToLettersDigitsAndDashes) {
    const std::string longName(100, 'x');
    const struct {
        int64_t number;
        const char* white;
        const char* black;
        const char* name;
    } cases[] = {
        {3, "Morphy", "Duke and Count", "0003-Morphy-Duke_and_Count.svg"},
        {12345, "Carlsen, Magnus", "Nepomniachtchi, Ian", "12345-Carlsen_Magnus-Nepomniachtchi_Ian.svg"},
        {1, "../../etc/passwd", "a/b\\c", "0001-etc_passwd-a_b_c.svg"},
        {2, "", "?", "0002-unknown-unknown.svg"},
        {7, "J\xc3\xb6rg", ".", "0007-J_rg-unknown.svg"},
        {8, longName.c_str(), "b", nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = chartFileName(c.number, c.white, c.black);
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_EQ(name.find(".."), std::string::npos) << name;
        EXPECT_LT(name.size(), 100u) << name;
    }
}

TEST(SvgChart, EscapesTextAndReplacesWhatXmlCannotHold) {
    EXPECT_EQ(xmlText("a & b < c > d \" e ' f"), "a &amp; b &lt; c &gt; d &quot; e &apos; f");
    EXPECT_EQ(xmlText("J\xc3\xb6rg"), "J\xc3\xb6rg");
    EXPECT_EQ(xmlText(std::string("x\x01y\xffz\xc3", 6)), "x?y?z?");
    EXPECT_EQ(xmlText("\xed\xa0\x80"), "???");  // a surrogate
    EXPECT_EQ(xmlText("\xc0\xaf"), "??");       // an over-long slash
}

TEST(SvgChart, IsWellFormedWithAnyTitleAndFlagsEveryMark) {
    GameChart chart;
    chart.title = "<script>&amp; \"x\" ]]> \x01 \xff - \xc3\xb6, 1-0";
    chart.subtitle = "Event & <Site>";
    chart.whiteExpected = {0.5, 0.55, 0.2, 1.5, -0.3, 0.0};
    chart.marks = {{1, NAG_BLUNDER, "1... e5??"}, {3, NAG_DUBIOUS, "2... <x>?!"}, {40, NAG_MISTAKE, "out of range"}};
    const std::string svg = chartSvg(chart);
    std::string why;
    EXPECT_TRUE(analyse_test::wellFormedXml(svg, why)) << why << "\n" << svg;
    // Two marks on the curve and three in the legend; the one past the end is left out.
    size_t circles = 0;
    for (size_t at = svg.find("<circle"); at != std::string::npos; at = svg.find("<circle", at + 1)) ++circles;
    EXPECT_EQ(circles, 5u);
    EXPECT_NE(svg.find("1... e5??"), std::string::npos);
    // Nothing is drawn outside the plot, also for values beyond 0..1.
    EXPECT_EQ(svg.find("nan"), std::string::npos);

    // The checker itself refuses what is not XML.
    for (const char* broken : {"<svg><g></svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>&nbsp;</svg>", "<svg/><svg/>",
                               "<svg>x < y</svg>", "text"}) {
        EXPECT_FALSE(analyse_test::wellFormedXml(broken, why)) << broken;
    }
    // A game without moves still makes a picture.
    GameChart empty;
    empty.whiteExpected = {0.5};
    EXPECT_TRUE(analyse_test::wellFormedXml(chartSvg(empty), why)) << why;
}

}  // namespace
