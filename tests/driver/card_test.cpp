// The parameter card (lapse rate in columns 11-20, levels up in 21-25), its
// echo and the label line of the report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/card.h"
#include "packing/packing.h"

using toolkit::nc4to8;

namespace {

// Ten ignored columns, then the two fields as given.
std::string card(std::string_view gam10, std::string_view lev5 = "     ") {
    // The first literal is exactly ten characters, and `gam10` must be ten as well, or `lev5` does
    // not begin at column 21.
    return std::string("KELMAR  x ").append(gam10).append(lev5);
}

TEST(Card, LapseRateField) {
    struct Case {
        const char* field;
        double gam;
    };
    // Results are compared for exact equality, so each spelling must give the same double as the
    // literal beside it. Blanks are dropped, not read as zeros: "65" followed by eight blanks is
    // 65, and " 6 . 5E- 3" becomes 6.5E-3.
    const std::vector<Case> cases = {
        {"    0.0065", 0.0065}, {"0.0065    ", 0.0065},  // the point anywhere
        {"   .65E-02", 0.0065}, {"       65.", 65.0},
        {"        65", 65.0},  // no point: a whole number
        {"65        ", 65.0},   {"   6.5E-03", 0.0065},
        {"   6.5e-03", 0.0065}, {"   6.5D-03", 0.0065},
        {"     65E-4", 0.0065}, {"     1.5-3", 0.0015},  // a sign alone starts the exponent
        {"     1.5+3", 1500.0}, {" 6 . 5E- 3", 0.0065},  // blanks count for nothing
        {"    -0.006", -0.006}, {"       +.5", 0.5},
        {"          ", 0.0},
    };
    for (const Case& c : cases) {
        // No case here expects -1 in either value, so a successful read that left one of them
        // unset would fail.
        double gam = -1;
        std::int64_t nlvlup = -1;
        std::string field, text;
        ASSERT_TRUE(read_card(card(c.field), gam, nlvlup, field, text)) << c.field;
        EXPECT_EQ(gam, c.gam) << c.field;
        EXPECT_EQ(nlvlup, 0) << c.field;
    }
}

TEST(Card, LevelsUpFieldAndTheLineItsColumnsComeFrom) {
    struct Case {
        std::string line;
        double gam;
        std::int64_t nlvlup;
    };
    // Blanks are dropped in this field too: " 1 2 " is 12, and "2" with four blanks after it is 2,
    // not 20000. A line that ends early counts as blank from there on, so "KELMAR" alone gives
    // zero for both values.
    const std::vector<Case> cases = {
        {card("    0.0065", "    2"), 0.0065, 2},
        {card("    0.0065", "   -1"), 0.0065, -1},
        {card("    0.0065", " 1 2 "), 0.0065, 12},
        {card("    0.0065", "2    "), 0.0065, 2},
        {card("    0.0065", "    3") + "99999 garbage", 0.0065, 3},  // past 25 ignored
        {"123456789.    0.0065    4", 0.0065, 4},                    // 1-10 ignored
        {card("    0.0065", "  3"), 0.0065, 3},                      // short line
        {card("    0.0065", ""), 0.0065, 0},
        {"KELMAR    0.0", 0.0, 0},
        {"KELMAR", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const Case& c : cases) {
        double gam = -1;
        std::int64_t nlvlup = -1;
        std::string field, text;
        ASSERT_TRUE(read_card(c.line, gam, nlvlup, field, text)) << c.line;
        EXPECT_EQ(gam, c.gam) << c.line;
        EXPECT_EQ(nlvlup, c.nlvlup) << c.line;
    }
}

TEST(Card, AFieldThatIsNoNumberIsNamed) {
    struct Case {
        std::string line;
        const char* field;
        const char* text;
    };
    // The refused text comes back with its blanks, as it stood in its columns. An exponent sign
    // needs digits after it ("1.5-"), a number too large for a double is refused and not turned
    // into infinity ("1E999"), and the level field takes no decimal point, even in "1.0".
    const std::vector<Case> cases = {
        {card("    abc   ", "    1"), "GAM", "    abc   "},
        {card("   1.5E   "), "GAM", "   1.5E   "},
        {card("     1.2.3"), "GAM", "     1.2.3"},
        {card("     --1.0"), "GAM", "     --1.0"},
        {card("     1.5- "), "GAM", "     1.5- "},
        {card("     1E999"), "GAM", "     1E999"},
        {card("    0.0065", "   x1"), "NLVLUP", "   x1"},
        {card("    0.0065", "  1.0"), "NLVLUP", "  1.0"},
    };
    for (const Case& c : cases) {
        double gam = 0;
        std::int64_t nlvlup = 0;
        std::string field, text;
        EXPECT_FALSE(read_card(c.line, gam, nlvlup, field, text)) << c.line;
        EXPECT_EQ(field, c.field) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
}

// The lapse rate fills ten columns with three decimals after a leading zero, so 0.0065 prints as "
// 0.650E-02" and a minus sign takes the blank's place. The level field is two wide: -1 just fits
// and follows the text's own dash, giving "--1", while 100 does not fit and becomes "**".
TEST(Card, ParameterEcho) {
    EXPECT_EQ(parameter_echo(0.0065, 0), " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2");
    EXPECT_EQ(parameter_echo(0.0, 12), " GAM= 0.000E+00 TEMP. LEVEL USED IS ILEV -12 + 1/2");
    EXPECT_EQ(parameter_echo(-0.0065, -1), " GAM=-0.650E-02 TEMP. LEVEL USED IS ILEV --1 + 1/2");
    EXPECT_EQ(parameter_echo(0.0065, 100), " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV -** + 1/2");
}

TEST(Card, LabelLineOfFiftyFiveColumns) {
    // The columns add up as 5 for the name, 10 for the step, 6 for the second name, 10 for the
    // level and 6 for each of the last four words: 55.
    const std::int64_t ibuf[8] = {nc4to8("GRID"), 0, nc4to8("TEMP"), 1000, 128, 64, 0, 2};
    const std::string line = label_line(ibuf);
    EXPECT_EQ(line, " GRID         0  TEMP      1000   128    64     0     2");
    EXPECT_EQ(line.size(), 55u);

    // Numbers too wide for their columns turn into asterisks without shifting the rest. The step
    // has 11 digits for 10 columns and 1234567 has 7 for 6, while -99999 fills its 6 exactly and
    // leaves no blank before it.
    const std::int64_t wide[8] = {
        nc4to8("GRID"), 12345678901, nc4to8("PMSL"), -1, 1234567, -99999, 0, -4};
    EXPECT_EQ(label_line(wide), " GRID**********  PMSL        -1******-99999     0    -4");
}

}  // namespace
