#include <string>

#include "io/forms.h"
#include "io/unit.h"
#include "packing/packing.h"

// One 63-column report line of a label: kind, step, name, level and the
// words 5 to 8.
void prtlab(std::span<const std::int64_t> ibuf) {
    std::string line = " " + label_text(ibuf[0]) + io::format_int(ibuf[1], 10) + "  " +
                       label_text(ibuf[2]) + io::format_int(ibuf[3], 10);
    for (std::size_t i = 4; i < 8; ++i) line += io::format_int(ibuf[i], 8);
    io::write_line(6, line);
}
