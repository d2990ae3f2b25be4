// Files named in the wrong order: whatever the order of the five names, a
// run leaves every input file as it was, byte for byte, unless it ended
// normally with that file as its result (unit 4). The file that stands at
// unit 4 of a failed run is most often an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "driver/job.h"

namespace {

const std::array<std::string, 4> inputs = {"t.d", "lnsp.d", "phis.d", "card"};

std::string command_of(const std::vector<std::string>& args) {
    std::string text = "kelmar";
    for (const std::string& a : args) text += " " + a;
    return text;
}

TEST(WrongOrder, EveryOrderOfTheFiveNamesLeavesTheInputsWhole) {
    std::vector<std::string> names = {"card", "lnsp.d", "phis.d", "pmsl.d", "t.d"};
    int runs = 0, normal_ends = 0;
    do {
        SCOPED_TRACE(command_of(names));
        support::TempDir dir;
        job::TwoStepInputs().write(dir);
        std::map<std::string, std::string> before;
        for (const std::string& name : inputs) before[name] = support::read_file(dir / name);
        const support::RunResult r = job::run(dir, names);
        ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 2 || r.exit_status == 134)
            << r.exit_status << "\n"
            << r.out << r.err;
        ++runs;
        if (r.exit_status == 0) ++normal_ends;
        for (const std::string& name : inputs) {
            if (r.exit_status == 0 && names[3] == name) continue;  // this run's result
            EXPECT_TRUE(support::read_file(dir / name) == before[name])
                << name << " changed: " << std::filesystem::file_size(dir / name) << " bytes, not "
                << before[name].size() << "; exit status " << r.exit_status << "\n"
                << r.err;
        }
    } while (std::next_permutation(names.begin(), names.end()));
    EXPECT_EQ(runs, 120);
    // The right order ends normally, and so do orders that read a file of
    // no TEMP record at the chosen level as the temperature file.
    EXPECT_GE(normal_ends, 1);
}

// The three commands of a user's report, each of which emptied an input.
TEST(WrongOrder, TheReportedCommandsEndInFailureWithTheirInputsWhole) {
    const struct {
        std::vector<std::string> args;
        std::string emptied_before;
    } cases[] = {
        {{"pmsl.d", "t.d", "lnsp.d", "phis.d", "card"}, "phis.d"},
        {{"t.d", "lnsp.d", "phis.d", "card", "pmsl.d"}, "card"},
        {{"t.d", "lnsp.d", "pmsl.d", "phis.d", "card"}, "phis.d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(command_of(c.args));
        support::TempDir dir;
        job::TwoStepInputs().write(dir);
        const std::string kept = support::read_file(dir / c.emptied_before);
        ASSERT_FALSE(kept.empty());
        const support::RunResult r = job::run(dir, c.args);
        EXPECT_EQ(r.exit_status, 134) << r.out << r.err;
        EXPECT_TRUE(support::read_file(dir / c.emptied_before) == kept) << c.emptied_before;
    }
}

}  // namespace
