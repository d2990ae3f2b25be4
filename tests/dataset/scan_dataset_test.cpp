// The walk over the entries of a dataset file: where it stops and why,
// from what the unit layer found, and the caller's own checks.
#include "dataset/scan_dataset.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dataset/label.h"
#include "io/unit.h"
#include "support/fault_seam.h"
#include "support/test_support.h"

namespace label_word = toolkit::label_word;

namespace {

using toolkit::ScanFault;

// Every walk connects this one unit and disconnects it again, so the number is free for the next
// file.
constexpr std::int64_t unit = 33;

// One label record and one data record holding a single 64-bit word, 88 bytes in all.
std::string entry(std::int64_t step) {
    std::string data;
    support::put_u64(data, 0x3FF0000000000000);  // 1.0 as an IEEE word
    return support::label_record("GRID", step, "TEMP", 1, 1, 1, 0, 1) + support::framed(data);
}

// What one walk left behind. `steps` lists the entries that got as far as the entry check, in file
// order.
struct Walked {
    bool whole;
    toolkit::ScanStop stop;
    std::vector<std::int64_t> steps;
};

Walked walk(const support::TempDir& dir, const std::string& bytes,
            toolkit::ScanChecks checks = {}) {
    support::write_file(dir / "f.d", bytes);
    EXPECT_EQ(io::connect(unit, (dir / "f.d").string(), io::Form::dataset, io::Position::start), 0);
    Walked w;
    auto user = checks.entry;
    // The step is noted before the caller's own entry check is asked; with no such check the entry
    // is accepted. `user` must be copied out first, because this assignment replaces the function
    // it came from.
    checks.entry = [&](const toolkit::ScannedEntry& e, std::string& reason) {
        w.steps.push_back(e.label[label_word::nstep]);
        return user ? user(e, reason) : true;
    };
    w.whole = toolkit::scan_dataset(unit, checks, w.stop);
    io::disconnect(unit);
    return w;
}

TEST(ScanDataset, WalksEveryEntryAndStopsWhereTheFileBreaks) {
    support::TempDir dir;
    const std::string two = entry(6) + entry(12);
    Walked w = walk(dir, two);
    EXPECT_TRUE(w.whole);
    EXPECT_EQ(w.steps, (std::vector<std::int64_t>{6, 12}));

    struct Case {
        const char* what;
        std::string bytes;
        ScanFault fault;
        std::int64_t entry, offset, at;
    };
    const auto one = static_cast<std::int64_t>(entry(6).size());  // 72 + 16 bytes
    const auto first = [&](std::int64_t n) { return two.substr(0, static_cast<std::size_t>(n)); };
    // With entries of 88 bytes, the second starts at offset 88. The cuts leave 118 bytes (30 into
    // its label), 160 (label whole, then the end of the file) and 173 (three bytes short of the
    // full 176).
    const Case cases[] = {
        {"cut inside the second label", first(one + 30), ScanFault::label_cut, 2, one, one + 30},
        {"no data record", first(one + 72), ScanFault::no_data_record, 2, one, one + 72},
        {"cut inside the data record", first(2 * one - 3), ScanFault::data_cut, 2, one,
         2 * one - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walked cut = walk(dir, c.bytes);
        EXPECT_FALSE(cut.whole);
        EXPECT_EQ(cut.stop.fault, c.fault);
        EXPECT_EQ(cut.stop.entry.number, c.entry);
        EXPECT_EQ(cut.stop.entry.offset, c.offset);
        if (c.fault != ScanFault::no_data_record) {
            EXPECT_EQ(cut.stop.failure.at, c.at);
        }
        // The broken second entry never reaches the entry check, even where its label is whole.
        EXPECT_EQ(cut.steps, (std::vector<std::int64_t>{6}));
    }
}

TEST(ScanDataset, AReadTheSystemRefusesStopsTheWalkAsUnreadable) {
    support::TempDir dir;
    // The seam has to be in place before the walk starts and stay alive through it. Connecting the
    // file is still expected to succeed, so the error comes up in the scan itself.
    support::FaultSeam seam(support::Call::pread, 1, EIO, support::Failing::from_then_on);
    Walked w = walk(dir, entry(6));
    EXPECT_FALSE(w.whole);
    EXPECT_EQ(w.stop.fault, ScanFault::unreadable);
    EXPECT_EQ(w.stop.failure.err, EIO);
}

TEST(ScanDataset, TheCallersCheckStopsTheWalkWithItsReason) {
    support::TempDir dir;
    toolkit::ScanChecks checks;
    // The label check runs before the entry check: step 12 is refused here and is missing from
    // `steps`, and step 18 is never reached.
    checks.label = [](toolkit::ScannedEntry& e, std::string& reason) {
        if (e.label[label_word::nstep] != 12) return true;
        reason = "step 12 is not wanted";
        return false;
    };
    Walked w = walk(dir, entry(6) + entry(12) + entry(18), checks);
    EXPECT_FALSE(w.whole);
    EXPECT_EQ(w.stop.fault, ScanFault::refused);
    EXPECT_EQ(w.stop.reason, "step 12 is not wanted");
    EXPECT_TRUE(w.stop.label_read);
    EXPECT_EQ(w.stop.entry.number, 2);
    EXPECT_EQ(w.steps, (std::vector<std::int64_t>{6}));
}

}  // namespace
