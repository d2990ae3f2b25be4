// Caller contracts in debug and sanitizer builds: a label buffer shorter
// than the eight label words, given by the program itself, stops the run
// at once, naming the routine, instead of reading or writing past it.
#include "io/contract.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/dataset.h"
#include "packing/packing.h"
#include "support/test_support.h"

using toolkit::lblchk;
using toolkit::prtlab;
using toolkit::recget;
using toolkit::recput;
using toolkit::recup2;

namespace {

struct ContractCase {
    const char* routine;
    std::function<void(std::span<std::int64_t>)> call;
};

TEST(Contracts, ALabelBufferShorterThanALabelStopsTheRun) {
    if (!KELMAR_CONTRACTS) GTEST_SKIP() << "a release build makes no contract checks";
    const std::vector<ContractCase> cases = {
        {"lblchk",
         [](std::span<std::int64_t> b) {
             std::int64_t len = 0, nwds = 0, npack = 0;
             lblchk(len, nwds, npack, b);
         }},
        {"recput", [](std::span<std::int64_t> b) { recput(30, b); }},
        {"recup2",
         [](std::span<std::int64_t> b) {
             std::vector<double> g(8);
             recup2(g, b);
         }},
        {"format_label", [](std::span<std::int64_t> b) { prtlab(b); }},
        {"recget",
         [](std::span<std::int64_t> b) {
             bool ok = false;
             recget(30, -1, -1, 0, -1, b, 0, ok);
         }},
    };
    support::TempDir dir;
    for (const ContractCase& c : cases) {
        SCOPED_TRACE(c.routine);
        auto r = support::run_in_child(
            [&c] {
                std::vector<std::int64_t> short_label(5, 0);
                c.call(short_label);
            },
            dir.path());
        EXPECT_EQ(r.signal, SIGABRT) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("*** CONTRACT *** ") + c.routine + ":"), std::string::npos)
            << r.err;
    }
}

}  // namespace
