#include <cstdlib>
#include <string>

#include "io/unit.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

void (*exit_handler)(int) = nullptr;

void report_lost_output(std::string_view file, std::string_view reason) {
    std::string line = "*** ERROR *** OUTPUT TO ";
    line.append(file).append(" COULD NOT BE WRITTEN: ").append(reason);
    write_error_line(line);
}

[[noreturn]] void finish(int status) {
    if (exit_handler) exit_handler(status);
    std::_Exit(status);
}

constexpr std::string_view abort_notice =
    "*** ABORT *** PROGRAM ENDED ABNORMALLY (EXIT STATUS 134)";

}  // namespace

void set_exit_handler(void (*handler)(int)) { exit_handler = handler; }

bool flush_units_reporting() { return io::flush_all(report_lost_output); }

bool flush_units_but_report() { return io::flush_all(report_lost_output, 6); }

// Output is written out before the results are closed, so that a run that
// loses output, and so fails, leaves every result it did not write as it was.
void end_process(int status) {
    bool ok = io::flush_all(report_lost_output);
    if (!ok || status != 0) io::keep_unwritten_results();
    ok = io::close_all(report_lost_output) && ok;
    if (!ok && status != 134) {
        write_error_line(abort_notice);
        status = 134;
    }
    finish(status);
}

void abnormal_end() {
    write_error_line(abort_notice);
    io::keep_unwritten_results();
    io::close_all(report_lost_output);
    finish(134);
}

void io_error_end(std::string_view message) {
    write_error_line(message);
    end_process(2);
}

}  // namespace toolkit
