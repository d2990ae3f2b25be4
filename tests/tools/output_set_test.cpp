// Output files replaced as one set: a failure, a termination signal or
// SIGKILL at each call of the replacement leaves the old set or the new set
// whole, at once or after the next run's clean-up; temporary files are gone
// on every path the process survives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "support/test_support.h"
#include "tools/common/output_file.h"
#include "tools/common/output_set.h"

namespace {

const char* const names[] = {"temp.d", "lnsp.d", "phis.d"};

enum class Stop { fail, terminate, kill };

struct Plan {
    Stop how;
    int call;  // the rename it happens at: 1 the journal, 2 to 4 the files
};

Plan plan{Stop::fail, 0};
int calls = 0;

int stopping_rename(const char* from, const char* to) {
    if (++calls == plan.call) {
        if (plan.how == Stop::fail) {
            errno = EIO;
            return -1;
        }
        std::raise(plan.how == Stop::kill ? SIGKILL : SIGTERM);
    }
    return std::rename(from, to);
}

void write_set(const support::TempDir& dir, const std::string& age) {
    for (const char* n : names) support::write_file(dir / n, age + " " + n);
}

// "old", "new", or "mixed" (with what was found).
std::string set_in(const support::TempDir& dir) {
    std::string ages;
    for (const char* n : names) {
        const std::string text =
            std::filesystem::exists(dir / n) ? support::read_file(dir / n) : "none";
        ages += text.substr(0, text.find(' ')) + ",";
    }
    if (ages == "old,old,old,") return "old";
    if (ages == "new,new,new,") return "new";
    return "mixed " + ages;
}

std::set<std::string> leftovers(const support::TempDir& dir) {
    std::set<std::string> found;
    for (const std::string& f : support::files_in(dir.path()))
        if (f.rfind(".settest-", 0) == 0) found.insert(f);
    return found;
}

// In a child: the new set written under temporary names, then replaced
// with the plan in force; exit status 0 when the replacement reported
// success.
support::RunResult replace(const support::TempDir& dir) {
    return support::run_in_child(
        [&] {
            calls = 0;
            companion::set_calls().rename = stopping_rename;
            bool done = false;
            std::string why;
            {
                companion::OutputFile files[3];
                companion::OutputFile* set[3];
                for (int i = 0; i < 3; ++i) {
                    if (!files[i].reserve((dir / names[i]).string(), "settest", why)) std::_Exit(3);
                    support::write_file(files[i].temporary(), std::string("new ") + names[i]);
                    set[i] = &files[i];
                }
                done = companion::commit_set(set, "settest", why);
            }
            std::fprintf(stderr, "%s\n", why.c_str());
            std::exit(done ? 0 : 1);
        },
        dir.path());
}

TEST(OutputSet, EveryStopOfTheReplacementLeavesOneWholeSet) {
    const struct {
        Plan plan;
        int status, signal;   // how the child ends
        const char* at_once;  // the set as the process leaves it
        bool journal_left;    // a journal for the next run to finish
        const char* after;    // the set after the next run's clean-up
    } cases[] = {
        {{Stop::fail, 0}, 0, 0, "new", false, "new"},
        {{Stop::fail, 1}, 1, 0, "old", false, "old"},
        {{Stop::fail, 2}, 1, 0, "mixed", true, "new"},
        {{Stop::fail, 3}, 1, 0, "mixed", true, "new"},
        {{Stop::fail, 4}, 1, 0, "mixed", true, "new"},
        {{Stop::terminate, 1}, -1, SIGTERM, "new", false, "new"},
        {{Stop::terminate, 2}, -1, SIGTERM, "new", false, "new"},
        {{Stop::terminate, 4}, -1, SIGTERM, "new", false, "new"},
        {{Stop::kill, 1}, -1, SIGKILL, "old", false, "old"},
        {{Stop::kill, 2}, -1, SIGKILL, "old", true, "new"},
        {{Stop::kill, 3}, -1, SIGKILL, "mixed", true, "new"},
        {{Stop::kill, 4}, -1, SIGKILL, "mixed", true, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("stop " + std::to_string(static_cast<int>(c.plan.how)) + " at rename " +
                     std::to_string(c.plan.call));
        support::TempDir dir;
        write_set(dir, "old");
        plan = c.plan;
        const auto r = replace(dir);
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(set_in(dir).substr(0, std::string(c.at_once).size()), c.at_once);
        const auto left = leftovers(dir);
        if (c.signal != SIGKILL) {
            // A process that survives to its end removes every temporary
            // file but those a journal still names.
            if (!c.journal_left) {
                EXPECT_TRUE(left.empty()) << *left.begin();
            }
        }
        if (c.plan.how == Stop::fail && c.plan.call > 1) {
            EXPECT_NE(r.err.find("is completed by the next run of settest into"), std::string::npos)
                << r.err;
        }
        companion::remove_leftovers(dir.path().string(), "settest");
        EXPECT_EQ(set_in(dir), c.after);
        EXPECT_TRUE(leftovers(dir).empty());
        EXPECT_EQ(support::files_in(dir.path()),
                  (std::set<std::string>{"temp.d", "lnsp.d", "phis.d"}));
    }
}

TEST(OutputSet, TheCleanUpLeavesTheFilesOfARunningProcess) {
    support::TempDir dir;
    const std::string mine = ".settest-" + std::to_string(::getpid()) + "-abcdef";
    const std::string gone = ".settest-999999999-abcdef";
    for (const std::string& f :
         {mine, gone, std::string(".settest-abcdef"), std::string(".other-999999999-x")})
        support::write_file(dir / f, "");
    companion::remove_leftovers(dir.path().string(), "settest");
    EXPECT_EQ(support::files_in(dir.path()),
              (std::set<std::string>{mine, ".settest-abcdef", ".other-999999999-x"}));
}

TEST(OutputSet, ATerminationSignalRemovesTheTemporaryFilesOfAnUnfinishedSet) {
    support::TempDir dir;
    write_set(dir, "old");
    const auto r = support::run_in_child(
        [&] {
            companion::OutputFile f;
            std::string why;
            if (!f.reserve((dir / "temp.d").string(), "settest", why)) std::_Exit(3);
            std::raise(SIGTERM);
            std::_Exit(4);
        },
        dir.path());
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(set_in(dir), "old");
    EXPECT_TRUE(leftovers(dir).empty());
}

}  // namespace
