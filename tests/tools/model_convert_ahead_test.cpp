// The conversion of records read ahead of their writing: the same records,
// in order, as reading and writing in turn, and the same stop at a failed
// read or write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/model/convert_ahead.h"

namespace {

// A record is ten times its number plus the point, so record 5 holds 50, 51 and 52. With fewer
// than ten points no value occurs in two records, and a mixed-up or reused buffer shows.
constexpr std::size_t points = 3;

struct Stop {
    const char* name;
    std::size_t failing_read;   // the record whose read fails (count: none)
    std::size_t failing_write;  // the record whose write fails (count: none)
};

struct Outcome {
    bool ok = false;
    std::string why;
    std::vector<double> written;  // the first value of each record written
};

Outcome converted(const Stop& s, std::size_t count, bool ahead) {
    Outcome o;
    const auto read = [&](std::size_t i, std::span<double> field, std::string& why) {
        if (i == s.failing_read) {
            why = "record " + std::to_string(i) + " is unreadable";
            return false;
        }
        for (std::size_t p = 0; p < field.size(); ++p) field[p] = 10.0 * i + p;
        return true;
    };
    const auto write = [&](std::size_t i, std::span<double> field) {
        if (i == s.failing_write) return false;
        // An EXPECT in the lambda only records the failure; the conversion goes on.
        EXPECT_EQ(field.size(), points);
        EXPECT_EQ(field[points - 1], 10.0 * i + points - 1) << "record " << i;
        // Only records whose write succeeds are noted, so the list also shows the order of the
        // writes.
        o.written.push_back(field[0]);
        return true;
    };
    o.ok = model::convert_ahead(count, points, ahead, read, write, o.why);
    return o;
}

class ConvertAhead : public ::testing::TestWithParam<Stop> {};

TEST_P(ConvertAhead, WritesWhatReadingInTurnWritesAndStopsWhereItStops) {
    constexpr std::size_t count = 40;
    const Stop s = GetParam();
    const Outcome in_turn = converted(s, count, false), ahead = converted(s, count, true);
    // The failure with the lower record number decides. With a read failing at 20 and a write at
    // 10, records 0 to 9 are written.
    const std::size_t first_failure = std::min({s.failing_read, s.failing_write, count});
    std::vector<double> expected;
    for (std::size_t i = 0; i < first_failure; ++i) expected.push_back(10.0 * i);
    for (const Outcome* o : {&in_turn, &ahead}) {
        EXPECT_EQ(o->written, expected);
        EXPECT_EQ(o->ok, first_failure == count);
        // A failed write gives no text. When the write at 10 stops the run, reading ahead may
        // already have met the unreadable record 20, but that reason must not come out.
        EXPECT_EQ(o->why, s.failing_read < s.failing_write && s.failing_read < count
                              ? "record " + std::to_string(s.failing_read) + " is unreadable"
                              : "");
    }
}

// The 99 lies beyond the 40 records, so that side never fails. The names become test names and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Records, ConvertAhead,
    ::testing::Values(Stop{"AllWritten", 99, 99}, Stop{"FirstReadFails", 0, 99},
                      Stop{"SecondReadFails", 1, 99}, Stop{"LastReadFails", 39, 99},
                      Stop{"AWriteStops", 99, 17}, Stop{"FirstWriteStops", 99, 0},
                      Stop{"ReadFailsAfterTheWriteThatStops", 20, 10}),
    [](const ::testing::TestParamInfo<Stop>& info) { return info.param.name; });

TEST(ConvertAhead, NoRecordsIsNothingWritten) {
    for (bool ahead : {false, true}) {
        const Outcome o = converted(Stop{"", 99, 99}, 0, ahead);
        EXPECT_TRUE(o.ok);
        EXPECT_TRUE(o.written.empty());
    }
}

}  // namespace
