// The library's routines called first in a process, before jclpnt or any
// nc4to8 call has set up the machine descriptor: each sets it up itself.
// Every case runs in a child whose process-wide records are as at start.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/fixtures.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "packing/records.h"
#include "support/test_support.h"

using namespace toolkit;

namespace {

constexpr std::int64_t unit = 23;
const std::vector<double> values = {250.0, 251.5, 249.25, 260.0, 230.0, 240.0};

// A density-2 GRID entry of the values, written by the library in this process.
std::vector<std::int64_t> written_entry(const support::TempDir& dir) {
    std::vector<std::int64_t> ibuf(label_word::count + 64, 0);
    set_label(ibuf, "GRID", 6, "TEMP", 995, 3, 2, 0, 2);
    std::vector<double> g = values;
    EXPECT_EQ(io::connect(unit, (dir / "t.d").string(), io::Form::dataset, io::Position::start), 0);
    putfld2(unit, g, ibuf, 64);
    EXPECT_TRUE(io::disconnect(unit));
    EXPECT_EQ(io::connect(unit, (dir / "t.d").string(), io::Form::dataset, io::Position::start), 0);
    bool ok = false;
    recget(unit, -1, -1, 0, -1, ibuf, 64, ok);
    EXPECT_TRUE(ok);
    io::disconnect(unit);
    return ibuf;
}

// The values as the routine gave them back, one per line, after "ok".
std::string listing(const std::vector<double>& g) {
    std::string text = "ok\n";
    for (double v : g) text += std::to_string(v) + "\n";
    return text;
}

TEST(FirstCall, GetfldTwoReadsADensityTwoRecordInAFreshProcess) {
    support::TempDir dir;
    written_entry(dir);
    std::vector<double> expected(values.size());
    {
        std::vector<std::int64_t> ibuf(label_word::count + 64, 0);
        ASSERT_EQ(io::connect(unit, (dir / "t.d").string(), io::Form::dataset, io::Position::start),
                  0);
        bool ok = false;
        getfld2(unit, expected, -1, -1, 0, -1, ibuf, 64, ok);
        ASSERT_TRUE(ok);
        io::disconnect(unit);
    }
    auto r = support::run_in_child(
        [] {
            reset_process_records();
            if (machtyp.machine != 0) std::printf("descriptor already set\n");
            std::vector<std::int64_t> ibuf(label_word::count + 64, 0);
            std::vector<double> g(values.size(), -1.0);
            io::connect(unit, "t.d", io::Form::dataset, io::Position::start);
            bool ok = false;
            getfld2(unit, g, -1, -1, 0, -1, ibuf, 64, ok);
            std::printf("%s", ok ? listing(g).c_str() : "not found\n");
            std::fflush(stdout);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, listing(expected));
}

TEST(FirstCall, RecupTwoUnpacksADensityTwoRecordInAFreshProcess) {
    support::TempDir dir;
    const std::vector<std::int64_t> entry = written_entry(dir);
    std::vector<std::int64_t> ibuf = entry;
    std::vector<double> expected(values.size());
    recup2(expected, ibuf);
    auto r = support::run_in_child(
        [&entry] {
            reset_process_records();
            std::vector<std::int64_t> copy = entry;
            std::vector<double> g(values.size(), -1.0);
            recup2(g, copy);
            std::printf("%s", listing(g).c_str());
            std::fflush(stdout);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, listing(expected));
}

}  // namespace
