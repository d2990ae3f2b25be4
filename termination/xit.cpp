#include "termination/xit.h"

#include <string>

#include "io/forms.h"
#include "io/unit.h"

namespace toolkit {
namespace {

void (*xit_handler)(std::string_view, std::int64_t) = nullptr;

}  // namespace

void set_xit_handler(void (*handler)(std::string_view name, std::int64_t n)) {
    xit_handler = handler;
}

void xit(std::string_view name, std::int64_t n) {
    if (xit_handler) xit_handler(name, n);
    ending_begins(name, n);
    // Pending output is written first, so that a report of lost output
    // stands before the status line; the report itself is written whole
    // with the status line when the units are closed.
    bool written = flush_units_but_report();

    std::string name8(name.substr(0, 8));
    name8.resize(8, ' ');
    const std::string filler(8, n >= 0 ? '-' : '*');
    std::string line = "0" + filler + "  END  " + name8;
    for (int i = 0; i < 9; ++i) line += filler;
    line += io::format_int(n, 8);
    io::write_line(6, line);

    if (!written || (n < 0 && n >= -100)) abnormal_end();
    end_process(0);
}

}  // namespace toolkit
