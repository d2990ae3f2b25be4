// Work done in a child process: its result or its reason handed back whole,
// and a child that dies without one reported by how it ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "tools/common/contained_call.h"

namespace {

TEST(ContainedCall, HandsBackTheResultOrTheReasonOrHowTheChildEnded) {
    // 3 << 20 is 3145728 characters. A parent that waited for the child to end before reading a
    // pipe would hang on this case.
    const std::string large(3 << 20, 'x');  // beyond any pipe's buffer
    struct Case {
        const char* what;
        std::function<bool(std::string&, std::string&)> work;
        bool done;
        std::string payload, why;
    };
    const Case cases[] = {
        {"a result",
         [](std::string& p, std::string&) {
             p = "lat 1 2 3";
             return true;
         },
         true, "lat 1 2 3", ""},
        {"an empty result", [](std::string&, std::string&) { return true; }, true, "", ""},
        {"a large result",
         [&](std::string& p, std::string&) {
             p = large;
             return true;
         },
         true, large, ""},
        {"a reason",
         [](std::string&, std::string& w) {
             w = "x.nc: no latitude";
             return false;
         },
         false, "", "x.nc: no latitude"},
        {"a signal",
         [](std::string&, std::string&) {
             ::kill(::getpid(), SIGKILL);
             // Never reached, as SIGKILL cannot be caught; it is here to give the lambda its bool
             // result. The return after _exit serves the same end.
             return true;
         },
         false, "", "ended by signal 9 (Killed)"},
        {"an exit",
         [](std::string&, std::string&) {
             ::_exit(3);
             return true;
         },
         false, "", "ended with status 3 without a result"},
    };
    for (const Case& c : cases) {
        // The payload starts non-empty, so the empty-result case passes only if the call really
        // replaces it.
        std::string payload = "before", why;
        EXPECT_EQ(companion::contained_call(c.work, payload, why), c.done) << c.what;
        // Only the string that belongs to the expected outcome is compared: the payload on
        // success, the reason on failure. What the other one holds is left open.
        EXPECT_EQ(c.done ? payload : why, c.done ? c.payload : c.why) << c.what;
    }
}

}  // namespace
