/*
 * Turns level codes into values and compares the results exactly. Codes from zero up are their own
 * value; a negative code goes through a decimal text, in which the last three digits give the
 * number and the thousands push the exponent down from E-02. So -1995 reads 995.E-03 and decodes
 * to 0.995. The table checks text and value together, one code at a time, and the later tests
 * cover rounding and the count.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "packing/level_code_text.h"
#include "packing/packing.h"

using toolkit::level_code_text;
using toolkit::lvdcode;

namespace {

struct LevelCase {
    std::int64_t code;
    const char* text;  // nullptr for codes that are their own value
    double value;      // a decimal literal: the real nearest to it
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << "code " << c.code; }

class LevelCodes : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelCodes, DecodeThroughTheDecimalText) {
    const LevelCase& c = GetParam();
    if (c.text) {
        EXPECT_EQ(level_code_text(c.code), c.text);
    }
    // No case expects -1.0, so a decode that stores nothing fails even for code 0.
    std::vector<double> vc{-1.0};
    lvdcode(vc, std::vector<std::int64_t>{c.code}, 1);
    EXPECT_EQ(vc[0], c.value) << c.code;
}

// The last case has a magnitude that does not fit a positive 64-bit integer: 9223372036854775808
// splits into 808 and 9223372036854775, the exponent is that plus 2, and the value underflows to
// zero.
INSTANTIATE_TEST_SUITE_P(
    Examples, LevelCodes,
    ::testing::Values(
        LevelCase{995, nullptr, 995.0}, LevelCase{0, nullptr, 0.0},
        LevelCase{1000, nullptr, 1000.0}, LevelCase{123456789, nullptr, 123456789.0},
        LevelCase{-1, "  1.E-02", 0.01}, LevelCase{-5, "  5.E-02", 0.05},
        LevelCase{-35, " 35.E-02", 0.35}, LevelCase{-500, "500.E-02", 5.0},
        LevelCase{-999, "999.E-02", 9.99}, LevelCase{-1000, "  0.E-03", 0.0},
        LevelCase{-2000, "  0.E-04", 0.0}, LevelCase{-1005, "  5.E-03", 0.005},
        LevelCase{-1995, "995.E-03", 0.995}, LevelCase{-2995, "995.E-04", 0.0995},
        LevelCase{-10250, "250.E-12", 2.5e-10}, LevelCase{-97999, "999.E-99", 9.99e-97},
        // Past the three-column exponent the same rule carries on.
        LevelCase{-98000, "  0.E-100", 0.0}, LevelCase{-98005, "  5.E-100", 5.0e-100},
        LevelCase{-100123, "123.E-102", 1.23e-100}, LevelCase{-320500, "500.E-322", 5.0e-320},
        LevelCase{std::numeric_limits<std::int64_t>::min(), "808.E-9223372036854777", 0.0}));

// The decimal text, not arithmetic: 35 x 0.01 is one unit in the last
// place above the real nearest to 0.35.
TEST(Lvdcode, ValueIsTheRealNearestTheDecimal) {
    std::vector<double> vc(1);
    lvdcode(vc, std::vector<std::int64_t>{-35}, 1);
    EXPECT_EQ(vc[0], 0.35);
    EXPECT_NE(vc[0], 35 * 0.01);
}

TEST(Lvdcode, DecodesEntryByEntryAndOnlyTheCount) {
    std::vector<double> vc(4, -7.0);
    // The fourth code lies past the count of 3, so its slot has to keep -7.0.
    lvdcode(vc, std::vector<std::int64_t>{995, -35, -1995, 1}, 3);
    EXPECT_EQ(vc, (std::vector<double>{995.0, 0.35, 0.995, -7.0}));
    lvdcode(vc, std::vector<std::int64_t>{1, 2, 3, 4}, 0);
    EXPECT_EQ(vc, (std::vector<double>{995.0, 0.35, 0.995, -7.0}));
}

}  // namespace
