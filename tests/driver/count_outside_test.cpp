// The scan behind the plausibility checks: the values outside a range,
// bounds included, counted in every block of the field and in the part
// after the last whole block, with infinities and values that are not
// numbers counted as outside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver/count_outside.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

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
        {"just beyond each bound", 300,
         {{7, std::nextafter(150.0, 0.0)}, {8, std::nextafter(350.0, 400.0)}}, 2, 7},
        {"not a number and infinities", 1000, {{999, nan}, {600, inf}, {601, -inf}}, 3, 600},
        {"zero of both signs and the largest values", 513,
         {{256, 0.0}, {257, -0.0}, {400, std::numeric_limits<double>::max()},
          {401, std::numeric_limits<double>::lowest()}},
         4, 256},
        {"the last point of a block and the tail", 18528, {{255, 1.0e20}, {18527, 1.0e20}}, 2, 255},
        {"only in the part after the last whole block", 18528, {{18500, -5.0}}, 1, 18500},
        {"every point", 10, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0},
                             {6, 1.0}, {7, 1.0}, {8, 1.0}, {9, 1.0}}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> v(c.size, 250.0);
        for (auto [i, x] : c.placed) v[i] = x;
        const Outside out = count_outside(v, 150.0, 350.0);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.first, c.first);
    }
}

}  // namespace
