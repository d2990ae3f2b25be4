/*
 * Searches small dataset files with recget and checks which entry comes back, how its label reads,
 * and how a search ends. Most files are built in memory from entry() strings and connected to one
 * unit for the life of a test. Calls on that unit share its file position, so their order matters:
 * a positive unit searches on from where the last call stopped, a negative one goes back to the
 * start first. io::last_read_status tells a clean end of file from a broken entry, and searches
 * that end the program run in a child process.
 */
#include <gtest/gtest.h>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "fixtures.h"

using toolkit::label_text;
using toolkit::recget;
namespace label_word = toolkit::label_word;

namespace {

using fixture::entry;
using fixture::word;

constexpr std::int64_t unit = 23;

struct Found {
    bool ok = false;
    // Eight label words, then room for the 64 data words that get passes as the capacity, so the
    // two numbers belong together. Braces in place of the parentheses would make a vector of two
    // elements, 72 and 0.
    std::vector<std::int64_t> ibuf = std::vector<std::int64_t>(8 + 64, 0);
    std::int64_t step() const { return ibuf[label_word::nstep]; }
    std::int64_t level() const { return ibuf[label_word::level]; }
    std::string kind() const { return label_text(ibuf[label_word::kind]); }
    std::string name() const { return label_text(ibuf[label_word::name]); }
};

// Each call starts from a new Found, so a label left by an earlier search cannot pass for the
// result of this one.
Found get(std::int64_t nfl, std::int64_t kind, std::int64_t nstep, std::int64_t name,
          std::int64_t level) {
    Found f;
    recget(nfl, kind, nstep, name, level, f.ibuf, 64, f.ok);
    return f;
}

TEST(Recget, EmptyFileFindsNothing) {
    fixture::DatasetFile file(unit);
    Found f = get(-unit, -1, -1, 0, -1);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(io::last_read_status(unit), io::ReadStatus::end_of_file);
}

TEST(Recget, NextTakesTheNextEntryOfTheKind) {
    fixture::DatasetFile file(unit, entry("LABL", 0, "TEXT", 0, 1, 1, 1, 10) +
                                        entry("CHAR", 0, "NOTE", 0, 2, 1, 0, 2) +
                                        entry("GRID", 1, "TEMP", 100, 4, 1, 0, 4) +
                                        entry("GRID", 2, "LNSP", 200, 4, 1, 0, 4));
    const std::int64_t next = word("NEXT");
    // No entry has step 99 or level 99, so a match shows that NEXT sets both aside and only the
    // kind is tested.
    EXPECT_EQ(get(-unit, -1, 99, next, 99).kind(), "LABL");
    EXPECT_EQ(get(unit, -1, 99, next, 99).kind(), "CHAR");
    Found grid = get(unit, word("GRID"), 99, next, 99);
    EXPECT_EQ(grid.step(), 1);
    // A name word of 0 works as NEXT does: the search goes on to the second GRID entry although
    // step and level are still 99.
    EXPECT_EQ(get(unit, word("GRID"), 99, 0, 99).name(), "LNSP");
    EXPECT_FALSE(get(unit, -1, -1, next, -1).ok);

    // The kind still counts: NEXT GRID from the start passes over the text.
    EXPECT_EQ(get(-unit, word("GRID"), -1, next, -1).step(), 1);
    EXPECT_FALSE(get(-unit, word("SPEC"), -1, next, -1).ok);
}

TEST(Recget, AnyNameStillTestsStepAndLevel) {
    fixture::DatasetFile file(unit, entry("GRID", 1, "TEMP", 100, 4, 1, 0, 4) +
                                        entry("GRID", 1, "LNSP", 100, 4, 1, 0, 4) +
                                        entry("GRID", 2, "TEMP", 500, 4, 1, 0, 4));
    // The number -1 and the four characters "  -1" both stand for any name.
    for (std::int64_t any : {std::int64_t{-1}, word("  -1")}) {
        Found f = get(-unit, word("GRID"), 2, any, -1);
        EXPECT_EQ(f.level(), 500);
        EXPECT_EQ(get(-unit, -1, 1, any, 100).name(), "TEMP");
        EXPECT_EQ(get(unit, -1, 1, any, 100).name(), "LNSP");
        // Step 2 is only on level 500 and level 100 only has step 1; each test alone would find an
        // entry, both together find none.
        EXPECT_FALSE(get(-unit, -1, 2, any, 100).ok);
    }
    EXPECT_EQ(get(-unit, -1, -1, word("LNSP"), -1).step(), 1);
    EXPECT_EQ(get(-unit, -1, -1, word("TEMP"), 500).step(), 2);
}

TEST(Recget, StepAlreadyPassedNeedsTheRewind) {
    fixture::DatasetFile file(unit, entry("GRID", 4, "TEMP", 1, 4, 1, 0, 4) +
                                        entry("GRID", 5, "TEMP", 1, 4, 1, 0, 4) +
                                        entry("GRID", 6, "TEMP", 1, 4, 1, 0, 4));
    const std::int64_t temp = word("TEMP");
    EXPECT_TRUE(get(-unit, word("GRID"), 5, temp, -1).ok);
    // The file now stands behind the step 5 entry, so this search passes over step 6 and runs to
    // the end.
    EXPECT_FALSE(get(unit, word("GRID"), 5, temp, -1).ok);
    EXPECT_EQ(io::last_read_status(unit), io::ReadStatus::end_of_file);
    EXPECT_EQ(get(-unit, word("GRID"), 5, temp, -1).step(), 5);
    // No rewind is needed here, since step 6 lies ahead of the entry just read.
    EXPECT_EQ(get(unit, word("GRID"), 6, temp, -1).step(), 6);
}

// Level -1 is the wildcard, so an entry on level -1 (or 4294967295, a -1
// written with 32-bit integers) cannot be singled out by its level.
TEST(Recget, LevelRuleAndLevelWildcard) {
    fixture::DatasetFile file(unit, entry("GRID", 1, "TEMP", 500, 4, 1, 0, 4) +
                                        entry("GRID", 1, "TEMP", 4294967295, 4, 1, 0, 4) +
                                        entry("GRID", 1, "TEMP", -1, 4, 1, 0, 4) +
                                        entry("GRID", 1, "TEMP", 2147483647, 4, 1, 0, 4) +
                                        entry("GRID", 1, "TEMP", 4294967296, 4, 1, 0, 4));
    const std::int64_t temp = word("TEMP");
    // The level handed back is the low 32 bits of the stored word, taken as a signed number:
    // 4294967295 gives -1, 2147483647 stays as it is, and 4294967296 gives 0. The five calls walk
    // the entries in file order.
    EXPECT_EQ(get(-unit, -1, 1, temp, -1).level(), 500);
    EXPECT_EQ(get(unit, -1, 1, temp, -1).level(), -1);
    EXPECT_EQ(get(unit, -1, 1, temp, -1).level(), -1);
    EXPECT_EQ(get(unit, -1, 1, temp, -1).level(), 2147483647);
    EXPECT_EQ(get(unit, -1, 1, temp, -1).level(), 0);
    // The level asked for is compared as it stands. 4294967295 is neither the wildcard, which
    // would find level 500, nor equal to the -1 that the stored word has become.
    EXPECT_FALSE(get(-unit, -1, 1, temp, 4294967295).ok);
}

TEST(Recget, CapacityExactlyRightIsRead) {
    fixture::DatasetFile file(unit, entry("GRID", 5, "TEMP", 995, 1000, 1, 0, 1000));
    std::vector<std::int64_t> ibuf(8 + 1000);
    bool ok = false;
    recget(-unit, -1, -1, 0, -1, ibuf, 1000, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::vector<std::int64_t>(ibuf.begin() + 8, ibuf.end()), fixture::numbered(1000));
}

TEST(Recget, CapacityOneWordShortEndsTheProgram) {
    const std::string bytes = entry("GRID", 5, "TEMP", 995, 1000, 1, 0, 1000);
    const std::string label_line =
        "0GRID         5  TEMP   995  1000     1     0     0      BUFFER IS TOO SMALL   999";
    // The caller's capacity, or the buffer's when the buffer is smaller.
    for (std::size_t buffer_size : {std::size_t{8 + 1000}, std::size_t{8 + 999}}) {
        // The first round has a buffer for 1000 data words but a capacity of 999, the second a
        // capacity of 1000 but a buffer for 999. The smaller number counts, so both rounds print
        // 999.
        const std::int64_t maxpk = buffer_size == 8 + 1000 ? 999 : 1000;
        auto r = fixture::in_child_on(bytes, [&](std::int64_t u) {
            std::vector<std::int64_t> ibuf(buffer_size);
            bool ok = false;
            recget(u, -1, -1, 0, -1, ibuf, maxpk, ok);
        });
        EXPECT_EQ(r.exit_status, 134);
        // The whole output is compared: the label with the capacity comes first, then the line
        // from xit, and nothing else may be printed.
        EXPECT_EQ(fixture::lines(r.out),
                  (std::vector<std::string>{label_line, fixture::failure_line("RECGET", -1)}));
    }
}

TEST(Recget, ACapacityOfAMillionWordsOrMoreIsPrintedWhole) {
    // A build for large grids: the capacity takes the columns it needs
    // rather than filling its 6 columns with asterisks. The capacity is
    // checked before the data record is read, so the label alone will do.
    const std::string bytes = support::label_record("GRID", 5, "TEMP", 995, 1000001, 1, 0, 0);
    // The label asks for 1000001 words and the capacity is 1000000, one short. In the expected
    // line the dimension, seven digits in six columns, still turns into asterisks.
    auto r = fixture::in_child_on(bytes, [&](std::int64_t u) {
        std::vector<std::int64_t> ibuf(8 + 1000000);
        bool ok = false;
        recget(u, -1, -1, 0, -1, ibuf, 1000000, ok);
    });
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(
        fixture::lines(r.out),
        (std::vector<std::string>{
            "0GRID         5  TEMP   995******     1     0     0      BUFFER IS TOO SMALL1000000",
            fixture::failure_line("RECGET", -1)}));
}

TEST(Recget, FileEndingAfterALabel) {
    const std::string first = entry("GRID", 1, "TEMP", 1, 4, 1, 0, 4);
    fixture::DatasetFile file(unit,
                              first + support::label_record("GRID", 2, "TEMP", 1, 4, 1, 0, 0));
    // The label of step 2 matches, but a match counts as found only when its data record can be
    // read too.
    EXPECT_FALSE(get(-unit, -1, 2, word("TEMP"), -1).ok);  // the match without data
    EXPECT_FALSE(get(-unit, -1, 3, word("TEMP"), -1).ok);  // passing over what is not there
    // The file ends inside an entry: the caller is told it broke off.
    EXPECT_EQ(io::last_read_status(unit), io::ReadStatus::failure);
}

TEST(Recget, CleanEndAfterWholeEntries) {
    fixture::DatasetFile file(unit, entry("GRID", 1, "TEMP", 1, 4, 1, 0, 4));
    EXPECT_FALSE(get(-unit, -1, 9, word("TEMP"), -1).ok);
    EXPECT_EQ(io::last_read_status(unit), io::ReadStatus::end_of_file);
}

// Data records of entries that do not match are passed over, not read: a
// search fetches about as many bytes as the labels hold.
TEST(Recget, PassingOverFetchesOnlyTheLabels) {
    // Each data record takes 160008 bytes against 72 for a label record, so reading even one that
    // should be passed over would break the limits below.
    constexpr int entries = 50;
    std::string bytes;
    for (int i = 1; i < entries; ++i) bytes += entry("GRID", i, "TEMP", 1, 20000, 1, 0, 20000);
    bytes += entry("GRID", entries, "LAST", 1, 20000, 1, 0, 20000);
    const std::int64_t label_bytes = entries * 72;
    const std::int64_t data_record_bytes = 8 + 20000 * 8;

    fixture::DatasetFile file(unit, bytes);
    std::vector<std::int64_t> ibuf(8 + 20000);
    bool ok = false;
    recget(unit, -1, -1, word("LAST"), -1, ibuf, 20000, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ibuf[label_word::nstep], entries);
    // The limit is 4 * 3600 + 160008 = 174408 bytes: the one matching data record, and four times
    // the label bytes to leave room for the length words of the records passed over.
    EXPECT_LT(io::bytes_read(unit), 4 * label_bytes + data_record_bytes);

    // The count of bytes runs on across the rewind, so the second search is measured as a
    // difference. It matches nothing and may fetch no data record, which leaves 14400 bytes as its
    // limit.
    const std::int64_t before = io::bytes_read(unit);
    recget(-unit, -1, -1, word("NONE"), -1, ibuf, 20000, ok);
    EXPECT_FALSE(ok);
    EXPECT_LT(io::bytes_read(unit) - before, 4 * label_bytes);
}

}  // namespace
