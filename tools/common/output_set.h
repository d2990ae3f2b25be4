// Several output files given their names as one set (nc2ds --kelmar's
// temp.d, lnsp.d and phis.d): whatever happens, the directory holds the
// whole old set or the whole new one.
//
// The new files are complete under their temporary names first. Then a
// journal naming each temporary file and its name, ".TOOL-PID-set", is put
// in place by one rename: before it, a failure or a signal removes the
// temporary files and leaves the old set; from it on, the set is new, and
// the files are renamed one by one. A signal then (the handler of
// output_file.h) finishes the renames before the process ends; a process
// killed outright (SIGKILL) leaves the journal, and the next run into the
// directory (remove_leftovers) finishes them, so the set is whole again
// before that run reads or writes anything there.
#pragma once

#include <span>
#include <string>

#include "tools/common/output_file.h"

namespace companion {

// Gives every file of the set its name (all in one directory, each
// complete). False with the reason when the set stays the old one (nothing
// renamed), or when a rename after the journal failed: the set is then
// finished by the next run into the directory, which the reason says.
bool commit_set(std::span<OutputFile* const> files, const std::string& tool, std::string& why);

// The calls the replacement of a set makes, in one table, so that a test
// can fail or stop the replacement at each of them.
struct SetCalls {
    int (*rename)(const char* from, const char* to);  // the journal, then each file
};
SetCalls& set_calls();

}  // namespace companion
