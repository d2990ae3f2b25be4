// Nothing is allocated per step: the program run in a child of this test,
// with every allocation counted, makes as many allocations for twenty
// steps as for two.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "driver/job.h"
#include "driver/kelmar.h"
#include "jobctl/jobctl.h"
#include "termination/xit.h"

using toolkit::set_command_line;
using toolkit::set_exit_handler;

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of this test program passes through here. The
// compiler cannot tell that these deletes belong to this new, which takes
// its storage from malloc.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n > 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

[[noreturn]] void report_allocations(int status) {
    std::fprintf(stderr, "allocations %ld\n", allocations.load());
    std::fflush(stderr);
    std::_Exit(status);
}

// The allocations of one run of the program on `steps` steps of a 128 x 64
// grid with 4 levels.
long allocations_of_run(int steps) {
    support::TempDir dir;
    std::vector<job::Field> temp, lnsp;
    for (int s = 1; s <= steps; ++s) {
        for (std::int64_t level : {250, 500, 850, 995})
            temp.push_back({"GRID", 6 * s, "TEMP", level, 128, 64, 0, 2,
                            job::smooth(128 * 64, 220.0, 290.0, s)});
        lnsp.push_back(
            {"GRID", 6 * s, "LNSP", 1, 128, 64, 0, 2, job::smooth(128 * 64, 11.3, 11.5, s + 1)});
    }
    job::write_dataset(dir / "t.d", temp);
    job::write_dataset(dir / "lnsp.d", lnsp);
    job::write_dataset(dir / "phis.d", {{"GRID", 0, "PHIS", 1, 128, 64, 0, 1,
                                         job::smooth(128 * 64, 0.0, 3.0e4, 7)}});
    support::write_file(dir / "card", job::card("0.0065", "0"));

    const support::RunResult r = support::run_in_child(
        [] {
            static const char* const argv[] = {"kelmar", "t.d",    "lnsp.d",
                                               "phis.d", "pmsl.d", "card"};
            allocations = 0;
            set_command_line(6, argv);
            set_exit_handler(report_allocations);
            kelmar();
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::to_string(steps) + " FIELDS SAVED"), std::string::npos) << r.out;
    long count = -1;
    const std::size_t at = r.err.find("allocations ");
    if (at != std::string::npos) count = std::strtol(r.err.c_str() + at + 12, nullptr, 10);
    return count;
}

TEST(Allocation, NothingIsAllocatedPerStep) {
    const long two = allocations_of_run(2);
    ASSERT_GT(two, 0);
    EXPECT_EQ(allocations_of_run(20), two);
}

}  // namespace
