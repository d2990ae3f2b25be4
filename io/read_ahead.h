// Read-ahead hints of the unit layer, for io/ only: asks the kernel
// (posix_fadvise WILLNEED, through system_calls().fadvise) to read a range
// of a file ahead of a search. The hints are given by a thread of their
// own, one piece of hint_piece bytes at a time, the descriptors waiting
// taking turns; a hint only ever asks, so a refused one changes nothing
// but the speed.
//
// The thread is started (system_calls().pthread_create) by the first hint
// given in the background, with every signal blocked (a request to stop is
// the main thread's) and detached: it waits for hints for the rest of the
// process and owns nothing that has to be torn down. A process that cannot
// start it gives its hints itself.
//
// Why a thread and why pieces: the kernel does the work of a hint in the
// thread that gives it, and reads at most its readahead window of one hint
// and drops the rest without a word. What was measured is in
// bench/README.md ("Read-ahead hints").
#pragma once

#include <sys/types.h>

namespace io::detail {

constexpr off_t hint_piece = 128 * 1024;

// Asks for the kernel to read `length` bytes of `fd` from `offset`: a range
// that follows the one still waiting for the same descriptor joins it,
// any other takes its place. The thread gives one piece at a time, the
// descriptors waiting taking turns.
void read_ahead(int fd, off_t offset, off_t length);

// Drops the hint still waiting for `fd` and waits while the thread is
// giving one for it: called before `fd` is closed, so that no hint reaches
// a descriptor that has been closed, or a new file opened under its number.
void forget_read_ahead(int fd);

// Whether hints go to the thread (the default) or are given at once by the
// caller: tests that check where a search asks for hints give them at once.
void set_read_ahead_in_background(bool background);

// Waits until every hint asked for has been given.
void wait_for_read_ahead();

// Whether a hint for `fd` is waiting for the thread (not the one it is
// giving): lets a test see that a forget has dropped it.
bool read_ahead_waiting(int fd);

}  // namespace io::detail
