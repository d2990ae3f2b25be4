#include "tools/common/lost_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/unit.h"
#include "termination/xit.h"
#include "tools/common/companion_main.h"
#include "tools/common/output_file.h"

namespace companion {
namespace {

std::string_view program_name = "companion";
bool any_reported = false;

void report_lost(std::string_view file, std::string_view reason) {
    any_reported = true;
    fail(program_name, "cannot write " + asked_name_of(file) + ": " + std::string(reason));
}

[[noreturn]] void end_as_refusal(std::string_view routine, std::int64_t code) {
    io::flush_all(report_lost);
    if (!any_reported)
        fail(program_name, "the toolkit's " + std::string(routine) + " ended the run (code " +
                               std::to_string(code) + ")");
    remove_pending_files();
    std::fflush(stdout);
    std::_Exit(1);
}

// An end of the toolkit's that does not pass through xit (a broken
// contract, an end_process of its own): its notices are out already, the
// temporary files still go, and the status is a refusal's.
[[noreturn]] void end_of_process(int status) {
    remove_pending_files();
    std::_Exit(status == 0 ? 0 : 1);
}

}  // namespace

void end_toolkit_failures_as(std::string_view program) {
    program_name = program;
    toolkit::set_xit_handler(end_as_refusal);
    toolkit::set_exit_handler(end_of_process);
}

}  // namespace companion
