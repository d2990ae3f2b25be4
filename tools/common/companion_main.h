// The entry point the companion programs share: the questions answered
// before anything is read (--help, -h, --version), the command line read
// once and refused with its reason, and the failures of a run said in one
// form, "PROGRAM: message" on standard error.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace companion {

// What a command line asked beside the work itself: the usage (--help or -h
// anywhere among the options) or the version.
struct Questions {
    bool help = false, version = false;
};

struct Companion {
    std::string_view program;  // "ds2nc"
    std::string usage;         // the text of --help; its first line is the usage line
    // Reads the arguments after the program's name into the program's own
    // options; false with the reason for anything it does not understand.
    std::function<bool(std::span<const std::string_view> args, Questions& asked, std::string& why)>
        read_command_line;
    // The work, once the command line is understood; its exit status.
    std::function<int()> run;
};

// argv[1] of --help, -h or --version is answered at once (answer_help_or_version).
// Otherwise the command line is read: a bad one ends the process with its
// reason and the usage line, status 2 (refuse_command_line); a question is
// answered on standard output, status 0 (1 when standard output cannot be
// written); else the work runs and its status is returned, standard output
// flushed (a standard output that cannot be written makes it 1).
int companion_main(int argc, const char* const* argv, const Companion& companion);

// "PROGRAM: message" on standard error; returns 1, the status of a run
// that wrote nothing.
int fail(std::string_view program, std::string_view message);

}  // namespace companion
