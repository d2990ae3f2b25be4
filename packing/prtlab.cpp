#include "io/unit.h"
#include "packing/packing.h"

namespace toolkit {

// One 63-column report line of a label: kind, step, name, level (10 columns)
// and the words 5 to 8 (8 columns each).
void prtlab(std::span<const std::int64_t> ibuf) {
    io::write_line(6, format_label(' ', ibuf, 10, 8));
}

}  // namespace toolkit
