// KELMAR runs started at the same time, as job arrays start them: many runs
// appending their reports to one shared file, and several runs taking their
// cards from one card deck in one directory. Every trial starts its runs
// together (they wait at a latch, then start at once), and every run is
// bounded in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>

#include "driver/job.h"

namespace {

namespace fs = std::filesystem;

// Runs kelmar once for every argument list, all at once, each in its
// directory; the results in the order of the lists.
std::vector<support::RunResult> run_at_once(const std::vector<fs::path>& dirs,
                                            const std::vector<std::vector<std::string>>& args) {
    std::vector<support::RunResult> results(args.size());
    std::latch start(static_cast<std::ptrdiff_t>(args.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < args.size(); ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] =
                support::run_program(support::kelmar_binary(), args[i], dirs[i], "", 30, "kelmar");
        });
    }
    for (std::thread& t : threads) t.join();
    return results;
}

// The layout of a job array: every run in a directory of its own, every
// report appended to one file beside them. Each report is written at the
// file's end at the time of writing, so none overwrites another.
TEST(Concurrency, ReportsAppendedToOneFileAtOnceAreAllKept) {
    constexpr std::size_t runs = 40, trials = 5;
    support::TempDir top;
    std::vector<fs::path> dirs;
    for (std::size_t i = 0; i < runs; ++i) {
        dirs.push_back(top / ("run" + std::to_string(i)));
        fs::create_directory(dirs.back());
        job::write_one_step_inputs(dirs.back());
        support::write_file(dirs.back() / "card", job::card("0.0065", "0"));
    }
    const std::vector<std::string> args = {"t.d",    "lnsp.d", "phis.d",
                                           "pmsl.d", "card",   "../shared.log"};
    // What one run appends: the reconstructed command line, the echo, the
    // three label lines, the end line and the status line.
    const std::string one =
        " ** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card,output=../shared.log) **\n";
    for (std::size_t trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        fs::remove(top / "shared.log");
        const auto results = run_at_once(dirs, std::vector<std::vector<std::string>>(runs, args));
        for (const support::RunResult& r : results) {
            ASSERT_FALSE(r.timed_out);
            ASSERT_EQ(r.exit_status, 0) << r.err;
        }
        const std::string log = support::read_file(top / "shared.log");
        const std::string report = log.substr(
            0, log.find(job::status_line("KELMAR", 0)) + job::status_line("KELMAR", 0).size());
        ASSERT_TRUE(report.starts_with(one)) << log;
        std::string expected;
        for (std::size_t i = 0; i < runs; ++i) expected += report;
        std::size_t whole = 0;
        for (std::size_t at = log.find(report); at != std::string::npos;
             at = log.find(report, at + 1))
            ++whole;
        EXPECT_EQ(whole, runs) << "whole reports in the shared file";
        EXPECT_TRUE(log == expected)
            << "the shared file is not the " << runs << " reports one after another";
    }
}

// The deck of a job step run eight times at once in one directory: eight
// cards of this program, each followed by a separator, then the cards of
// the programs after it. Each run takes exactly one of the eight cards, no
// two the same one, and the deck keeps the later programs' cards.
TEST(Concurrency, RunsAtOnceInOneDirectoryEachTakeTheirOwnCard) {
    constexpr std::size_t runs = 8, trials = 20;
    support::TempDir dir;
    job::write_one_step_inputs(dir.path());
    std::string deck;
    std::set<std::string> echoes;  // the parameter echo of each card
    for (std::size_t i = 1; i <= runs; ++i) {
        const std::string gam = "0.00" + std::to_string(i);
        deck += job::card(gam, "0") + "*EOR\n";
        echoes.insert(" GAM= 0." + std::to_string(i) + "00E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2");
    }
    const std::string later = "NEXT PROGRAM CARD 1\n+W 00\nNEXT PROGRAM CARD 2\n";
    deck += later;
    std::string later_as_cards;
    for (const char* line : {"NEXT PROGRAM CARD 1", "+W 00", "NEXT PROGRAM CARD 2"}) {
        std::string c(line);
        c.resize(80, ' ');
        later_as_cards += c + "\n";
    }
    std::vector<std::vector<std::string>> args;
    for (std::size_t i = 0; i < runs; ++i)
        args.push_back({"t.d", "lnsp.d", "phis.d", "pmsl" + std::to_string(i) + ".d"});
    for (std::size_t trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        support::write_file(dir / "Input_Cards", deck);
        const auto results = run_at_once(std::vector<fs::path>(runs, dir.path()), args);
        std::set<std::string> taken;
        for (const support::RunResult& r : results) {
            ASSERT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
            const std::size_t at = r.out.find(" GAM=");
            ASSERT_NE(at, std::string::npos) << r.out;
            taken.insert(r.out.substr(at, r.out.find('\n', at) - at));
        }
        EXPECT_EQ(taken, echoes);
        EXPECT_EQ(support::read_file(dir / "Input_Cards"), later_as_cards);
        if (HasFailure()) break;
    }
}

}  // namespace
