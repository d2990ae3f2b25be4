// Runs jclpnt as a program of the toolkit would: in a child process in its
// own working directory, with a command line and a request list, then ends
// through xit. The child reports what the process-wide records hold on
// standard error, one "@ key value" line per record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace jobctl_test {

struct JclpntSetup {
    std::vector<std::int64_t> units{1, 2, 3, 4, 5, 6};
    std::vector<std::string> args;
    std::string program = "kelmar";
    bool appndmd = false;
    bool ldir = false;
    std::filesystem::path chkfldr_dir;  // put in front of PATH when not empty
    std::function<void()> before;       // run in the child before jclpnt
    std::function<void()> after;        // run after jclpnt, before the records
};

struct JclpntRun {
    support::RunResult result;
    // nf, iua, iust, fd, stdout, machtyp, dir, units, card5, arg1 ... argN
    std::map<std::string, std::string> records;
    std::string messages;  // standard error without the record lines
};

JclpntRun run_jclpnt(const std::filesystem::path& dir, const JclpntSetup& setup);

// The 104-column status line that xit prints for name and n.
std::string status_line(std::string_view name, std::int64_t n);

// The names in dir, sorted, space-separated.
std::string listing(const std::filesystem::path& dir);

// A card as the deck copy writes it: blank-padded to 80 columns.
std::string card(std::string_view text);

// A stand-in chkfldr: a shell script running `body` with $1 the directory
// name and $2 the answer file, after recording both arguments, one a line,
// in the file "chkfldr.args" of the working directory.
void write_chkfldr(const std::filesystem::path& bin, std::string_view body);

}  // namespace jobctl_test
