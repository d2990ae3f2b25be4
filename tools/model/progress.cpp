/*
 * Keeps one line on standard error, each show overwriting the last by a carriage return and an
 * erase to the line's end; off a terminal nothing is written.
 */
#include <unistd.h>

#include <cstdio>

#include "tools/model/run.h"

namespace model {

Progress::Progress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::show(const char* doing, std::size_t done, std::size_t total) {
    if (!terminal_) return;
    std::fprintf(stderr, "\rkelmar-model: %s %zu of %zu steps\033[K", doing, done, total);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace model
