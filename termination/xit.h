// Ending the program. Every run ends here: `xit` prints the status line on
// the report (unit 6) and ends with the exit status that the job script
// tests; the other two end a run that cannot go on.
#pragma once

#include <cstdint>
#include <string_view>

namespace toolkit {

// Prints the 104-column status line naming `name` and `n`, then ends the
// process: status 0 for n >= 0 and n < -100, the abnormal end (134) for
// -100 <= n <= -1. Output that could not be written to any unit turns every
// end into the abnormal end.
[[noreturn]] void xit(std::string_view name, std::int64_t n);

// The abnormal end: a notice on standard error, every unit flushed and
// closed, exit status 134.
[[noreturn]] void abnormal_end();

// An input/output error that the run cannot recover from: `message` on
// standard error, every unit flushed and closed, exit status 2.
[[noreturn]] void io_error_end(std::string_view message);

// Flushes and closes every unit and ends the process with `status`; when any
// pending output could not be written, names the file on standard error and
// ends with the abnormal end instead.
[[noreturn]] void end_process(int status);

// Flushes every unit, naming on standard error each file whose output could
// not be written. False when any output was lost.
bool flush_units_reporting();

// As flush_units_reporting, but the report (unit 6) keeps its pending lines:
// they are written with the status line in one piece at the end, so that a
// report appended to a file that other runs append to stays whole.
bool flush_units_but_report();

// Termination signals (SIGTERM, SIGINT, SIGHUP; one the job ignores stays
// ignored) end the run through xit(name, code), with its status line, at
// the next unit operation, or at once where a read waits on a pipe. Every
// end that follows such a signal, whichever routine calls xit, takes that
// name and code.
void end_on_termination_signals(std::string_view name, std::int64_t code);

// Ends the run as a termination signal asks, when one was received.
void stop_if_signalled();

// Called by xit as the end begins: later signals no longer end the run, and
// after a termination signal `name` and `n` become its name and code.
void ending_begins(std::string_view& name, std::int64_t& n);

// One line on standard error, its end added; a standard error that cannot
// be written loses the line, not the run.
void write_error_line(std::string_view line);

// Lets a test harness take over the final exit (the handler must not
// return); nullptr restores the plain process exit.
void set_exit_handler(void (*handler)(int status));

// Lets a program that uses the toolkit's routines but is not kelmar (a
// converter) end in its own terms when one of them ends the run: xit calls
// the handler first, with the routine's name and code, before any status
// line or notice; the handler must not return. nullptr restores the
// status line.
void set_xit_handler(void (*handler)(std::string_view name, std::int64_t n));

}  // namespace toolkit
