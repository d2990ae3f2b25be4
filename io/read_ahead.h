// Hints that ask the kernel to read a range of a file ahead of a search
// (posix_fadvise WILLNEED), given by a thread of their own. The kernel does
// the work of a hint in the thread that gives it: it finds a free page for
// every page of the range and starts the device on it, a fifth to a third
// of a millisecond a megabyte on the virtual machine this was measured on:
// in a cold run of 345 MB the hints took as much processor time as the
// rest of the run together. Given by the thread, that work is done beside
// the search.
//
// A hint is given in pieces of hint_piece bytes: the kernel reads at most
// its readahead window of one hint (the device's read_ahead_kb, or its
// largest request if that is larger) and drops the rest without a word.
// With a window of 128 KiB and requests of 512 KiB, hints of 8 MiB every 4
// MiB read an eighth of the range, and a cold search took 2.1 to 2.4
// times the floor's, slower than with no hint at all; in pieces it took 0.8
// of it. 128 KiB is the kernel's default window, the smallest in common use.
//
// The thread is started by the first hint, with every signal blocked (a
// request to stop is the main thread's) and detached: it waits for hints
// for the rest of the process and owns nothing that has to be torn down. A
// process that cannot start it gives its hints itself. Not for use outside
// io/.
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

}  // namespace io::detail
