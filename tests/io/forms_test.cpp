#include <gtest/gtest.h>

#include "io/forms.h"

TEST(Forms, IntegersRightJustifiedOrAsterisks) {
    EXPECT_EQ(io::format_int(3, 5), "    3");
    EXPECT_EQ(io::format_int(-12, 4), " -12");
    EXPECT_EQ(io::format_int(123456, 5), "*****");
}
