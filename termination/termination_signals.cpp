// Termination signals (SIGTERM, SIGINT, SIGHUP): the handler only asks the
// unit layer to stop; the run then ends through xit at the next unit
// operation, or at once where a read or a write was interrupted, so that
// its units are flushed and its report keeps the status line.
#include <csignal>
#include <string>

#include "io/unit.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

constexpr int stopping_signals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t caught = 0;
bool configured = false;
bool ending = false;
std::string stop_name;
std::int64_t stop_code = 0;

void on_signal(int sig) {
    caught = sig;
    io::request_stop();
}

void stop_now() {
    if (!ending) xit(stop_name, stop_code);
}

std::string signal_name(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "SIGNAL " + std::to_string(sig);
    }
}

}  // namespace

void end_on_termination_signals(std::string_view name, std::int64_t code) {
    stop_name = name;
    stop_code = code;
    configured = true;
    io::set_stop_action(stop_now);
    for (int sig : stopping_signals) {
        struct sigaction old {};
        // A signal the job has chosen to ignore (nohup, a background job)
        // stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = on_signal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;  // no restart: a read waiting on a pipe is interrupted
        ::sigaction(sig, &act, nullptr);
    }
}

void stop_if_signalled() {
    if (io::stop_requested()) stop_now();
}

void ending_begins(std::string_view& name, std::int64_t& n) {
    if (ending) return;
    ending = true;
    if (!configured || caught == 0) return;
    write_error_line("*** STOP *** THE RUN WAS ASKED TO STOP BY " + signal_name(caught));
    name = stop_name;
    n = stop_code;
}

}  // namespace toolkit
