#include <signal.h>

#include <cerrno>
#include <ctime>

#include "tools/batch/batch.h"

namespace batch {
namespace {

// SIGCHLD's default action is to discard it; a handler of its own keeps it
// pending while it is blocked, on every system.
void note_child(int) {}

sigset_t runner_signals(bool with_children) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (with_children) sigaddset(&set, SIGCHLD);
    return set;
}

}  // namespace

void block_signals() {
    struct sigaction sa {};
    sa.sa_handler = note_child;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);
    const sigset_t set = runner_signals(true);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

int wait_signal(int milliseconds, bool with_children) {
    const sigset_t set = runner_signals(with_children);
    timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    const int sig = sigtimedwait(&set, nullptr, &t);
    return sig > 0 ? sig : 0;
}

}  // namespace batch
