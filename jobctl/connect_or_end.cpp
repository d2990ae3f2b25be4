/*
 * Turns a failed unit connection into one error line naming file, unit and reason, then ends the
 * run through io_error_end.
 */
#include <cstring>
#include <string>

#include "jobctl/jclpnt_steps.h"
#include "termination/xit.h"

namespace toolkit {

std::string connection_failure(int err) {
    // Tested before strerror because this code is the unit layer's own condition, worded here
    // rather than by the system.
    if (err == io::already_connected) return "File already connected to another unit";
    return std::strerror(err);
}

void end_on_failed_open(std::int64_t u, std::string_view name, int err) {
    std::string message = "*** ERROR *** JCLPNT: CANNOT OPEN FILE \"";
    message.append(name).append("\" ON UNIT ");
    message.append(std::to_string(u)).append(": ").append(connection_failure(err));
    io_error_end(message);
}

void connect_or_end(std::int64_t u, std::string_view name, io::Form form, io::Position pos) {
    const int err = io::connect(u, name, form, pos);
    if (err != 0) end_on_failed_open(u, name, err);
}

}  // namespace toolkit
