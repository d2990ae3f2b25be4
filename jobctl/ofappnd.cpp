#include <fcntl.h>

#include <cerrno>
#include <string>

#include "io/system_calls.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"

namespace toolkit {

namespace {

std::string_view without_trailing_blanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// An append-mode connection is made to be written: a file that could be
// opened for reading only is refused here rather than connected and then
// failing at the first write.
int open_for_writing(const std::string& name) {
    // O_APPEND: an append-only file (chattr +a) takes what is appended.
    const io::SystemCalls& calls = io::system_calls();
    const int fd = calls.open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    calls.close(fd);
    return 0;
}

}  // namespace

void ofappnd(std::int64_t unit, std::string_view filname, std::string_view format,
             std::int64_t& ios) {
    if (format != "FORMATTED" && format != "UNFORMATTED") {
        ios = EINVAL;
        return;
    }
    const io::Form form = format == "FORMATTED" ? io::Form::text : io::Form::dataset;
    if (unit < 1 || unit > io::max_unit) {
        ios = EBADF;
        return;
    }
    // As with every connection, a unit already connected is closed first,
    // so a failed open leaves it unconnected (unit 6: standard output).
    io::disconnect(unit);
    const std::string name(without_trailing_blanks(filname));
    int err = open_for_writing(name);
    if (err == 0) err = io::connect(unit, name, form, io::Position::end);
    ios = err;
}

}  // namespace toolkit
