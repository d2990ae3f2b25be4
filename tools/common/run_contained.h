// A check run in a child process of its own, for work on untrusted input
// that a library may not survive (a hostile file header can make a C
// library read out of bounds or abort): whatever happens in the child, the
// calling process goes on and learns how the check ended.
#pragma once

#include <functional>
#include <string>

namespace companion {

// Runs `check` in a forked child. The check returns true, or false with a
// reason; the reason travels back through a pipe (the first 4096 bytes).
// True when the check returned true. False with the check's reason, or
// with what ended the child: "ended by signal 11 (Segmentation fault)", "ran
// out of memory", "did not finish within 30 s" (`seconds`, the child's time
// limit), or why no child could be started. The child's standard error goes
// to /dev/null (a failing library's own complaints are not the user's), and
// it ends with _exit: no destructor, no atexit handler, no buffered stream
// of the parent is run or written twice.
bool run_contained(const std::function<bool(std::string& why)>& check, unsigned seconds,
                   std::string& why);

}  // namespace companion
