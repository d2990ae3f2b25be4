// Work on a file the program cannot trust (a NetCDF header the libraries
// below netCDF may not survive) done in a child process, so that whatever
// the libraries do to that process, the program itself goes on, says what
// happened and ends as a refusal.
#pragma once

#include <functional>
#include <string>

namespace companion {

// Runs `work` in a forked child. The work returns true with its result in
// `payload`, or false with the reason in `why`; either is handed back to
// this process through a pipe, and the child ends with _exit, so nothing of
// its state (open files of the libraries, exit handlers) reaches this
// process. False with the reason when the work failed, or when the child
// ended without handing back a result ("ended by signal 11 (Segmentation
// fault)"). The work must not use the toolkit's units.
bool contained_call(const std::function<bool(std::string& payload, std::string& why)>& work,
                    std::string& payload, std::string& why);

}  // namespace companion
