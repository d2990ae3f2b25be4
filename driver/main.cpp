// The process entry: hands the arguments to the unit connection and runs
// the program, which ends through xit.
#include <csignal>

#include "driver/help_or_version.h"
#include "driver/kelmar.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "termination/status_codes.h"

using toolkit::end_on_termination_signals;
using toolkit::end_process;
using toolkit::set_command_line;

int main(int argc, char** argv) {
    // Asking for the usage or the version connects no unit and creates no file.
    answer_help_or_version(argc, argv);
    // A standard stream closed by the job must not lend its number to an
    // input file, which would then receive the report.
    io::hold_standard_streams();
    // A report piped into a program that has gone away is lost output, to
    // be reported by the end of the run, not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) is a write that fails, reported with the
    // file's name like a full disk, not a silent death by signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end the run through its status line.
    end_on_termination_signals("KELMAR", toolkit::status_code::stopped);
    set_command_line(argc, argv);
    kelmar();
    end_process(0);
}
