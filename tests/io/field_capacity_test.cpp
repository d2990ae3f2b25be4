// The advice of a message about a record too large for the capacity: the
// least setting that holds it, never below the least setting there is, and
// none beyond the largest.
#include <gtest/gtest.h>

#include "io/field_capacity.h"

namespace {

TEST(FieldPointsAdvice, NamesTheLeastSettingThatHoldsTheRecord) {
    const struct {
        std::int64_t needed;
        std::string advice;
    } cases[] = {
        {100, "KELMAR_FIELD_POINTS=8192 or more (at most 16777216) in the environment holds it"},
        {18529, "KELMAR_FIELD_POINTS=18529 or more (at most 16777216) in the environment holds it"},
        {16777216,
         "KELMAR_FIELD_POINTS=16777216 or more (at most 16777216) in the environment holds it"},
        {16777217, "no setting of KELMAR_FIELD_POINTS holds it (at most 16777216 values)"},
    };
    for (const auto& c : cases) EXPECT_EQ(io::field_points_advice(c.needed), c.advice) << c.needed;
}

}  // namespace
