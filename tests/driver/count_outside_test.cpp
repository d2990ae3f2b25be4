// The scans behind the plausibility checks: the values outside a range,
// bounds included, counted in every block of a field and in the part after
// the last whole block, infinities and values that are not numbers counted
// as outside; and the quick look of every step, which flags exactly the
// fields that have such values, whatever their sign, class or place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver/count_outside.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr Range kelvin{150.0, 350.0};

struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::pair<std::size_t, double>> placed;  // index, value
    std::int64_t count, first;
};

TEST(CountOutside, CountsAndFindsTheFirstInAnyBlock) {
    const std::vector<Case> cases = {
        {"an empty field", 0, {}, 0, -1},
        {"the bounds themselves", 300, {{0, 150.0}, {299, 350.0}}, 0, -1},
        {"just beyond each bound",
         300,
         {{7, std::nextafter(150.0, 0.0)}, {8, std::nextafter(350.0, 400.0)}},
         2,
         7},
        {"not a number and infinities", 1000, {{999, nan}, {600, inf}, {601, -inf}}, 3, 600},
        {"zero of both signs and the largest values",
         513,
         {{256, 0.0},
          {257, -0.0},
          {400, std::numeric_limits<double>::max()},
          {401, std::numeric_limits<double>::lowest()}},
         4,
         256},
        {"the last point of a block and the tail", 18528, {{255, 1.0e20}, {18527, 1.0e20}}, 2, 255},
        {"only in the part after the last whole block", 18528, {{18500, -5.0}}, 1, 18500},
        {"every point",
         10,
         {{0, 1.0},
          {1, 1.0},
          {2, 1.0},
          {3, 1.0},
          {4, 1.0},
          {5, 1.0},
          {6, 1.0},
          {7, 1.0},
          {8, 1.0},
          {9, 1.0}},
         10,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> v(c.size, 250.0);
        for (auto [i, x] : c.placed) v[i] = x;
        const Outside out = count_outside(v, kelvin);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.first, c.first);
        // The quick look agrees, for the field given first or second.
        const std::vector<double> other(300, 11.0);
        EXPECT_EQ(any_outside(v, kelvin, other, {10.0, 12.0}).first, c.count > 0);
        EXPECT_EQ(any_outside(other, {10.0, 12.0}, v, kelvin).second, c.count > 0);
        EXPECT_FALSE(any_outside(v, kelvin, other, {10.0, 12.0}).second);
        // And the quick look of one field.
        EXPECT_EQ(any_outside(v, kelvin), c.count > 0);
    }
}

TEST(CountOutside, TheQuickLookFlagsEveryKindOfValueOutsideAndNothingInside) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> outside = {-0.0,
                                         0.0,
                                         tiny,
                                         -tiny,
                                         1.0,
                                         -250.0,
                                         -150.0,
                                         -350.0,
                                         std::nextafter(150.0, 0.0),
                                         std::nextafter(350.0, inf),
                                         1.0e300,
                                         -1.0e300,
                                         inf,
                                         -inf,
                                         nan,
                                         -nan,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::lowest()};
    const std::vector<double> inside = {150.0, 350.0, std::nextafter(150.0, inf),
                                        std::nextafter(350.0, 0.0), 273.15};
    // In a whole block, in the part after it, and in the part of the longer
    // field beyond the shorter one.
    for (std::size_t at :
         {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{299}, std::size_t{450}}) {
        for (double x : outside) {
            std::vector<double> v(500, 250.0), w(300, 250.0);
            v[at] = x;
            SCOPED_TRACE(testing::Message() << x << " at " << at);
            EXPECT_TRUE(any_outside(v, kelvin, w, kelvin).first);
            EXPECT_FALSE(any_outside(v, kelvin, w, kelvin).second);
            EXPECT_TRUE(any_outside(w, kelvin, v, kelvin).second);
            EXPECT_EQ(count_outside(v, kelvin).count, 1);
            EXPECT_TRUE(any_outside(v, kelvin));
        }
        for (double x : inside) {
            std::vector<double> v(500, 250.0);
            v[at] = x;
            SCOPED_TRACE(testing::Message() << x << " at " << at);
            EXPECT_FALSE(any_outside(v, kelvin, v, kelvin).first);
            EXPECT_EQ(count_outside(v, kelvin).count, 0);
            EXPECT_FALSE(any_outside(v, kelvin));
        }
    }
    EXPECT_FALSE(any_outside({}, kelvin, {}, kelvin).first);
    EXPECT_FALSE(any_outside({}, kelvin));
}

}  // namespace
