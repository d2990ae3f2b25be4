// A check in a child process of its own: how it ended comes back, whatever
// it did, and the calling process goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <new>

#include <unistd.h>

#include "tools/common/run_contained.h"

namespace {

TEST(RunContained, HowTheCheckEndedComesBack) {
    const struct {
        const char* what;
        std::function<bool(std::string&)> check;
        bool passed;
        // Compared exactly; for a passed check the string must still be empty.
        std::string why;
    } cases[] = {
        {"passed", [](std::string&) { return true; }, true, ""},
        {"refused",
         [](std::string& w) {
             // Written in the child's memory, so the text has to be carried back for the caller to
             // see it.
             w = "f.nc: ps: cut short";
             return false;
         },
         false, "f.nc: ps: cut short"},
        {"killed",
         [](std::string&) {
             std::raise(SIGKILL);
             // Never reached, but it makes the lambda return bool; without it the type would be
             // void and std::function would not take it.
             return true;
         },
         false, "ended by signal 9 (Killed)"},
        {"aborted after talking",
         [](std::string&) {
             // Noise on standard error must not get into the reason, which names the signal alone.
             std::fputs("HDF5-DIAG: noise\n", stderr);
             std::abort();
             return true;
         },
         false, "ended by signal 6 (Aborted)"},
        {"out of memory", [](std::string&) -> bool { throw std::bad_alloc(); }, false,
         "ran out of memory"},
        {"looping",
         [](std::string&) {
             // pause returns after a handled signal, so the loop keeps the check from ending by
             // itself.
             for (;;) ::pause();
             return true;
         },
         false, "did not finish within 1 s"},
        {"refused without a reason", [](std::string&) { return false; }, false,
         "ended with status 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // The limit of 1 second is repeated in the "looping" reason; change both together.
        EXPECT_EQ(companion::run_contained(c.check, 1, why), c.passed);
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
