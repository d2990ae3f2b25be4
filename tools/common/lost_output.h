// A companion that writes its files with the toolkit's routines leaves
// their failures (a full disk, a file-size limit) to the toolkit, which
// would end the run as kelmar does: a status line and exit status 134. A
// companion ends such a run as one of its own refusals instead.
#pragma once

#include <string_view>

namespace companion {

// From now on, a toolkit routine that ends the run makes the program say
// "PROGRAM: cannot write FILE: REASON" on standard error for each file whose
// output was lost, FILE being the name asked for (not the temporary one),
// remove every temporary file not yet committed (finishing a set whose
// replacement has begun), and end with status 1. Any other end the toolkit
// makes removes them too and ends with 0 or 1. `program` must outlive the
// process (a literal).
void end_toolkit_failures_as(std::string_view program);

}  // namespace companion
