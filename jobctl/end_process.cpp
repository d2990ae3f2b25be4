/*
 * Ends the process once the units are closed, with lost output reported on standard error through
 * one shared callback. An installed exit handler gets the status first.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/unit.h"
#include "jobctl/xit.h"

namespace toolkit {

namespace {

void (*exit_handler)(int) = nullptr;

void say(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        // Gives up on an error, so an unwritable standard error cannot loop forever; a short write
        // goes on with the rest.
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void report_lost_output(std::string_view file, std::string_view reason) {
    std::string line = "*** ERROR *** OUTPUT TO ";
    line.append(file).append(" COULD NOT BE WRITTEN: ").append(reason).append("\n");
    say(line);
}

[[noreturn]] void finish(int status) {
    if (exit_handler) exit_handler(status);
    // Reached also when the handler returns; _Exit runs no atexit functions or static destructors,
    // so units must be closed before.
    std::_Exit(status);
}

constexpr std::string_view abort_notice = "*** ABORT *** PROGRAM ENDED ABNORMALLY (EXIT STATUS 134)\n";

}  // namespace

void set_exit_handler(void (*handler)(int)) { exit_handler = handler; }

bool flush_units_reporting() { return io::flush_all(report_lost_output); }

bool flush_units_but_report() { return io::flush_all(report_lost_output, 6); }

void end_process(int status) {
    bool ok = io::close_all(report_lost_output);
    // Lost output overrides the caller's status: io_error_end's 2 becomes 134.
    if (!ok && status != 134) {
        say(abort_notice);
        status = 134;
    }
    finish(status);
}

void abnormal_end() {
    say(abort_notice);
    io::close_all(report_lost_output);
    finish(134);
}

void io_error_end(std::string_view message) {
    std::string line(message);
    line.push_back('\n');
    say(line);
    end_process(2);
}

}  // namespace toolkit
