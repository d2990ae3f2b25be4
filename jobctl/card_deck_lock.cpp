// The hold of the card deck: programs that take their cards from the same
// deck at the same time take them one after another. The lock is flock on
// the working directory itself (no lock file), held from reading the deck
// until the program has read its own cards from "Ftn_Unit_5", a name that
// the next program rewrites.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/system_calls.h"
#include "jobctl/jclpnt_steps.h"
#include "jobctl/jobctl.h"
#include "termination/xit.h"

namespace toolkit {

namespace {
int held = -1;
}  // namespace

void hold_card_deck() {
    if (held >= 0) return;
    const io::SystemCalls& calls = io::system_calls();
    const int fd = calls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    int err = fd < 0 ? errno : 0;
    while (fd >= 0 && calls.flock(fd, LOCK_EX) != 0) {
        err = errno;
        if (err != EINTR) break;
        // Waiting for another program's hold: a termination signal ends it.
        stop_if_signalled();
        err = 0;
    }
    if (err == 0) {
        held = fd;
        return;
    }
    // A file system without locks: the deck is taken as before, unheld.
    if (fd >= 0) calls.close(fd);
    write_error_line(
        std::string("*** WARNING *** JCLPNT: THE CARD DECK'S DIRECTORY CANNOT BE LOCKED: ") +
        std::strerror(err) + "; RUNS AT ONCE IN IT MAY TAKE THE SAME CARDS");
}

void release_card_deck() {
    if (held < 0) return;
    io::system_calls().close(held);
    held = -1;
}

}  // namespace toolkit
