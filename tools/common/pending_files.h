// The temporary files of a companion that are not yet given their names,
// kept where a signal handler can reach them: fixed slots of plain
// characters, changed only with the termination signals blocked. Inside
// the output files' own code (output_file.cpp, output_set.cpp).
#pragma once

#include <csignal>
#include <string>

namespace companion::pending {

inline constexpr std::size_t slots = 8;
inline constexpr std::size_t name_room = 4096;

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Puts the termination signals' handler in place (once; a signal the
// process ignores stays ignored). Call with the signals held, before the
// file the slot will name exists.
void watch_signals();

// A free slot for `temporary`; false when none is free or the name is too
// long (the file is then still removed on every ordinary exit path).
bool add(const std::string& temporary);
void remove(const std::string& temporary);
// Marks the slot of `temporary` as part of a committed set whose member it
// becomes under `target`: from now on an end of the process renames it
// instead of removing it.
void promise(const std::string& temporary, const std::string& target);
// The journal of the set being replaced: removed once the set is complete.
void set_journal(const std::string& journal);

// Finishes what is pending, async-signal-safe: each promised file gets its
// name, the journal goes, every other temporary file is removed.
void finish() noexcept;

}  // namespace companion::pending
