/*
 * Checks how filev lists the levels found at the start of a dataset file. Each test builds the
 * file's bytes from grid and text entries, connects them to a unit through DatasetFile and calls
 * filev, mostly by way of filev_of. The list runs from the first field entry until text, a damaged
 * entry, the end of the file or a return of its first level. Since filev also moves the unit,
 * next_label reads one more label afterwards to show that the unit is back at the start.
 */
#include <gtest/gtest.h>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "fixtures.h"

using toolkit::fbuffin;
using toolkit::filev;
namespace label_word = toolkit::label_word;

namespace {

using fixture::entry;

constexpr std::int64_t unit = 26;

// A 2 by 1 field at density 0 needs two data words, which is what the entry carries.
std::string grid(std::int64_t step, std::int64_t level) {
    return entry("GRID", step, "TEMP", level, 2, 1, 0, 2);
}
std::string text() { return entry("LABL", 0, "TEXT", 0, 1, 1, 1, 10); }

struct Inventory {
    // Starts at -1 so that a count of 0 for an empty file must have been set by filev.
    std::int64_t nlev = -1;
    std::vector<std::int64_t> levels = std::vector<std::int64_t>(100, 0);
    std::vector<std::int64_t> ibuf = std::vector<std::int64_t>(8, 0);
};

Inventory filev_of(std::int64_t nfl) {
    Inventory inv;
    filev(inv.levels, inv.nlev, inv.ibuf, nfl);
    return inv;
}

// The label of the next entry, to see where filev left the unit.
std::vector<std::int64_t> next_label() {
    std::vector<std::int64_t> ibuf(8);
    std::int64_t k = 0, len = 0;
    // A negative size asks for the label alone. The next read then begins at the following entry,
    // so one call moves the unit on by one entry.
    fbuffin(unit, ibuf, -8, k, len);
    return ibuf;
}

TEST(Filev, EmptyFile) {
    fixture::DatasetFile file(unit);
    EXPECT_EQ(filev_of(unit).nlev, 0);
}

TEST(Filev, LevelsOfTheFirstStep) {
    std::string bytes;
    for (std::int64_t step = 1; step <= 3; ++step)
        for (std::int64_t level : {100, 500, 1000}) bytes += grid(step, level);
    fixture::DatasetFile file(unit, bytes);
    // If filev went on from here, the list would be 500, 1000 and then 100 of step 2. The count
    // would still be 3, so the levels have to be compared too.
    next_label();  // a positive unit starts from the beginning all the same
    Inventory inv = filev_of(unit);
    ASSERT_EQ(inv.nlev, 3);
    EXPECT_EQ(std::vector<std::int64_t>(inv.levels.begin(), inv.levels.begin() + 3),
              (std::vector<std::int64_t>{100, 500, 1000}));
    const auto first = fixture::buffer("GRID", 1, "TEMP", 100, 2, 1, 0, 0);
    EXPECT_EQ(inv.ibuf, first);
    EXPECT_EQ(next_label(), first) << "the unit is rewound";
}

TEST(Filev, ListEndsAtTextOrTheFirstLevelAgain) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::int64_t> levels;
    } cases[] = {
        {"text before and after",
         text() + text() + grid(1, 10) + grid(1, 20) + text() + grid(1, 30),
         {10, 20}},
        {"one entry", grid(7, 995), {995}},
        {"one record per step", grid(1, 1) + grid(2, 1) + grid(3, 1), {1}},
        {"only text", text() + text(), {}},
        {"a damaged entry ends the list",
         grid(1, 10) + grid(1, 20) + support::label_record("GRID", 1, "TEMP", 30, 2, 1, 0, 0),
         {10, 20}},
    };
    for (const Case& c : cases) {
        fixture::DatasetFile file(unit, c.bytes);
        fixture::Report report;  // the damaged entry's warning
        Inventory inv = filev_of(unit);
        EXPECT_EQ(std::vector<std::int64_t>(inv.levels.begin(), inv.levels.begin() + inv.nlev),
                  c.levels)
            << c.what;
    }
}

TEST(Filev, NegativeUnitStartsWhereTheUnitStands) {
    fixture::DatasetFile file(unit, grid(1, 10) + grid(1, 20) + grid(1, 30) + grid(2, 10));
    next_label();
    Inventory inv = filev_of(-unit);
    // The list holds 20, 30 and then 10 of step 2. A new step does not end it; only a return to
    // the first level, here 20, would.
    EXPECT_EQ(inv.nlev, 3);
    EXPECT_EQ(inv.levels[0], 20);
    EXPECT_EQ(next_label()[label_word::level], 10) << "the unit is rewound";
}

TEST(Filev, CountsPastTheTable) {
    std::string bytes;
    for (std::int64_t level = 1; level <= 120; ++level) bytes += grid(1, level);
    bytes += grid(2, 1);
    fixture::DatasetFile file(unit, bytes);
    std::vector<std::int64_t> table(101, -5);
    std::vector<std::int64_t> ibuf(8);
    std::int64_t nlev = 0;
    // The table has room for 100 levels, and the element behind it is a guard. The count still
    // runs on to 120, until level 1 returns, so a caller must compare nlev with its table size
    // before using it as an index limit.
    filev(std::span(table).first(100), nlev, ibuf, unit);
    EXPECT_EQ(nlev, 120);
    for (std::int64_t i = 0; i < 100; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(table[100], -5);
}

}  // namespace
