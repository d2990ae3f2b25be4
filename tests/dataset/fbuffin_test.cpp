/*
 * Checks the status, length and buffer contents that fbuffin hands back when an entry fits, falls
 * short of the buffer, overflows it or is missing. The tests put entries on a unit through a
 * DatasetFile and mostly call fbuffin through read, which returns k, len and the buffer together.
 * Successive reads continue from where the unit stands, so a later label read shows where an
 * earlier call stopped.
 */
#include <gtest/gtest.h>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "fixtures.h"

using toolkit::fbuffin;
using toolkit::recput;
namespace label_word = toolkit::label_word;

namespace {

using fixture::entry;

constexpr std::int64_t unit = 25;

// Two entries: ten data words (len 18), then a second one to show where
// the unit was left.
const std::string two_entries =
    entry("GRID", 1, "TEMP", 100, 10, 1, 0, 10) + entry("GRID", 2, "TEMP", 500, 3, 1, 0, 3);

// The presets 99 and -7 differ from the expected results, so a value that fbuffin leaves unset
// shows up.
struct Read {
    std::int64_t k = 99, len = 99;
    std::vector<std::int64_t> ibuf = std::vector<std::int64_t>(40, -7);
};

// Passing an earlier result as r keeps its label in the buffer for a read that adds only the data.
Read read(std::int64_t iu, std::int64_t imax, Read r = {}) {
    fbuffin(iu, r.ibuf, imax, r.k, r.len);
    return r;
}

TEST(Fbuffin, StatusAroundAnExactBuffer) {
    struct Case {
        std::int64_t imax, k, len;
        const char* report;
    } cases[] = {
        {18, -2, 18, ""},
        {19, -1, 18, ""},
        {17, 1, 17,
         "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
         "         SIZE SPECIFIED:        17, SIZE REQUIRED:        18\n"},
    };
    for (const Case& c : cases) {
        fixture::DatasetFile file(unit, two_entries);
        fixture::Report report;
        Read r = read(unit, c.imax);
        EXPECT_EQ(r.k, c.k) << c.imax;
        EXPECT_EQ(r.len, c.len) << c.imax;
        EXPECT_EQ(report.text(), c.report) << c.imax;
        const auto data = fixture::numbered(10);
        const std::size_t got = static_cast<std::size_t>(c.len - 8);
        EXPECT_TRUE(
            std::equal(data.begin(), data.begin() + static_cast<long>(got), r.ibuf.begin() + 8));
        // With imax 17 nine data words are compared, and the slot of the tenth must still hold -7.
        EXPECT_EQ(r.ibuf[label_word::count + got], -7) << "a word past the buffer was stored";
        // Step 2 here proves that even a truncated read consumed the whole first entry.
        EXPECT_EQ(read(unit, -8).ibuf[label_word::nstep], 2) << "the unit is left after the entry";
    }
}

TEST(Fbuffin, LabelOnlyThenData) {
    fixture::DatasetFile file(unit, two_entries);
    Read label = read(-unit, -8);
    EXPECT_EQ(label.k, -2);
    EXPECT_EQ(label.ibuf[label_word::level], 100);
    EXPECT_EQ(label.ibuf[label_word::count], -7);
    // The negative unit left the data record unread, so this call continues with it rather than
    // with the second label.
    Read data = read(-unit, 18, label);
    EXPECT_EQ(data.k, -2);
    EXPECT_EQ(data.len, 18);
    EXPECT_EQ(std::vector<std::int64_t>(data.ibuf.begin() + 8, data.ibuf.begin() + 18),
              fixture::numbered(10));
    EXPECT_EQ(read(unit, -8).ibuf[label_word::nstep], 2);

    // A positive unit passes over the data record at once.
    io::rewind(unit);
    EXPECT_EQ(read(unit, -8).k, -2);
    EXPECT_EQ(read(unit, 40).ibuf[label_word::nstep], 2);
}

TEST(Fbuffin, EndOfFile) {
    fixture::DatasetFile file(unit);
    fixture::Report report;
    // Both reads share one file, so the second also checks that reading again at the end still
    // gives 0.
    for (std::int64_t imax : {std::int64_t{-8}, std::int64_t{40}}) {
        Read r = read(unit, imax);
        EXPECT_EQ(r.k, 0);
        EXPECT_EQ(r.len, 0);
    }
    EXPECT_EQ(report.text(), "");
}

TEST(Fbuffin, EndOfFileAfterALabel) {
    for (std::int64_t imax : {std::int64_t{-8}, std::int64_t{40}}) {
        // The file is made anew for each imax because a read consumes the only label.
        fixture::DatasetFile file(unit, support::label_record("GRID", 1, "TEMP", 1, 4, 1, 0, 0));
        fixture::Report report;
        EXPECT_EQ(read(unit, imax).k, 2);
        EXPECT_EQ(report.text(), "WARNING: UNEXPECTED END OF FILE\n");
    }
}

TEST(Fbuffin, CharacterDataInReadingOrder) {
    fixture::DatasetFile file(unit);
    auto ibuf = fixture::buffer("LABL", 0, "TEXT", 0, 1, 1, 0, 1,
                                std::vector<std::int64_t>(10, fixture::text_word("LABELTXT")));
    // Written and read back through the same unit, hence the rewind in between.
    recput(unit, ibuf);
    io::rewind(unit);
    Read r = read(unit, 18);
    EXPECT_EQ(r.k, -2);
    EXPECT_TRUE(std::equal(ibuf.begin(), ibuf.end(), r.ibuf.begin()));
}

TEST(Fbuffin, UnitZeroEndsTheProgram) {
    // The call ends its process, so it runs in a child.
    auto r = fixture::in_child([] {
        std::vector<std::int64_t> ibuf(8);
        std::int64_t k = 0, len = 0;
        fbuffin(0, ibuf, -8, k, len);
    });
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(fixture::lines(r.out),
              std::vector<std::string>{fixture::failure_line("FBUFFIN", -1)});
}

}  // namespace
