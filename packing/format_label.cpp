#include <string>

#include "io/contract.h"
#include "io/forms.h"
#include "packing/label_word.h"
#include "packing/packing.h"

namespace toolkit {

// The kind and the name as their characters, every number right-justified
// (asterisks when it does not fit): the one form of every label line.
std::string format_label(char lead, std::span<const std::int64_t> ibuf, int level_width,
                         int word_width) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    std::string line(1, lead);
    line += label_text(ibuf[label_word::kind]);
    line += io::format_int(ibuf[label_word::nstep], 10);
    line += "  ";
    line += label_text(ibuf[label_word::name]);
    line += io::format_int(ibuf[label_word::level], level_width);
    for (std::size_t i = label_word::dim1; i <= label_word::npack; ++i)
        line += io::format_int(ibuf[i], word_width);
    return line;
}

}  // namespace toolkit
