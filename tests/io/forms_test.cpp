// Fixed-column forms: integers and exponent forms right-justified or filled
// with asterisks, card columns, and integer card fields at the limits of a
// 64-bit word. (The real card fields are shown through the parameter card.)
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/forms.h"

namespace {

TEST(Forms, IntegersRightJustifiedOrAsterisks) {
    struct Case {
        std::int64_t v;
        int width;
        const char* text;
    };
    const std::vector<Case> cases = {
        {3, 5, "    3"},
        {-12, 4, " -12"},
        {0, 1, "0"},
        {123456, 5, "*****"},
        {-1234, 4, "****"},
        {99999999, 8, "99999999"},
        {123456789, 8, "********"},
        {std::numeric_limits<std::int64_t>::min(), 20, "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::min(), 19, "*******************"},
    };
    for (const Case& c : cases) EXPECT_EQ(io::format_int(c.v, c.width), c.text) << c.v;
}

TEST(Forms, ExponentForm) {
    struct Case {
        double v;
        int width, digits;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0065, 10, 3, " 0.650E-02"},
        {0.0, 10, 3, " 0.000E+00"},
        {-0.0065, 10, 3, "-0.650E-02"},
        {1.0, 10, 3, " 0.100E+01"},
        {123.456, 10, 3, " 0.123E+03"},
        {0.9994, 10, 3, " 0.999E+00"},
        // Rounding carries into the next power of ten.
        {0.99996, 10, 3, " 0.100E+01"},
        {-9.9996e-3, 10, 3, "-0.100E-01"},
        {1e10, 12, 5, " 0.10000E+11"},
        // Exponents of three digits take the place of the letter.
        {1e-100, 10, 3, " 0.100E-99"},
        {1e100, 10, 3, " 0.100+101"},
        {-1.5e-200, 10, 3, "-0.150-199"},
        {4.9e-324, 10, 3, " 0.494-323"},
        // Too narrow: the leading zero goes first, then asterisks.
        {0.0065, 8, 3, ".650E-02"},
        {-1.5e-200, 9, 3, "-.150-199"},
        {0.0065, 7, 3, "*******"},
    };
    for (const Case& c : cases) EXPECT_EQ(io::format_exp(c.v, c.width, c.digits), c.text) << c.v;
}

TEST(Forms, CardColumnsPastTheEndOfTheLineAreBlank) {
    EXPECT_EQ(io::card_columns("abcdef", 2, 3), "bcd");
    EXPECT_EQ(io::card_columns("abc", 2, 5), "bc");
    EXPECT_EQ(io::card_columns("abc", 4, 5), "");
}

TEST(Forms, IntegerFieldsAtTheLimitsOfTheWord) {
    struct Case {
        const char* field;
        bool ok;
        std::int64_t value;
    };
    const std::vector<Case> cases = {
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999999", false, 0},
        {" 1 2 ", true, 12},
        {"+7", true, 7},
        {"     ", true, 0},
        {"-", false, 0},
        {"1.0", false, 0},
        {"1-", false, 0},
    };
    for (const Case& c : cases) {
        std::int64_t v = -5;
        EXPECT_EQ(io::read_int_field(c.field, v), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
}

}  // namespace
